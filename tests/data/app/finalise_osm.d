// Finalises the active OpenStreetMap chart with the levels the user chooses
// in the "Finalize OSM" dialog, and tells how it went.
global main() {
  puts("finalised " + FinalizeOSM());
  return 1;
}
