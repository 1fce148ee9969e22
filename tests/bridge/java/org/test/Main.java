package org.test;

// Prints its arguments, one a line, and answers 40 plus their number.
public class Main {
    public static int main(String[] args) {
        for (String arg : args) System.out.println("[" + arg + "]");
        return 40 + args.length;
    }
}
