// The old name of the "system" include.
global sys() { return 1; }
