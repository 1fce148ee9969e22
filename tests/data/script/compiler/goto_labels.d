// Labels written in the source are named by source, function and label, and
// are followed by a marker.
// run: loop*0() -> int 4
global loop() {
  n = 0;
again:
  n += 1;
  if (n < 4) goto again;
  goto done;
  n = 100;
done:
  return n;
}
