global add(a, b) { return a + b; }
