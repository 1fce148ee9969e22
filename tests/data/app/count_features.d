// Writes the number of features of each chart of the workbench to the
// output pane.
global main() {
  for (chart = NextDataset(0); chart != 0; chart = NextDataset(chart))
    puts("features " + chFeatureNum(chart));
  return 1;
}
