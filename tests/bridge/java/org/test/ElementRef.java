package org.test;

// An element reference the natives fill: index and kind bits.
public class ElementRef {
    public int i = -1;
    public short flag = -1;

    @Override
    public String toString() {
        return i + "/" + flag;
    }
}
