package org.test;

import java.io.File;

// Runs until the named file exists (ten seconds at most).
public class WaitFor {
    public static int main(String[] args) throws InterruptedException {
        File file = new File(args[0]);
        for (int k = 0; k < 2000 && !file.exists(); ++k) Thread.sleep(5);
        return 7;
    }
}
