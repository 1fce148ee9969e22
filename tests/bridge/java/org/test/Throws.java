package org.test;

public class Throws {
    public static int main(String[] args) {
        throw new IllegalStateException("thrown on purpose");
    }
}
