package org.test;

import zizedovive.Chart;
import zizedovive.Context;
import zizedovive.Dict;

// What the host told the bridge classes and the machine, one fact a line.
public class Report {
    public static int main(String[] args) {
        System.out.println("init=" + Context.initPath);
        System.out.println("initCalls=" + Context.initCalls);
        System.out.println("ctx=" + Context.ctx + "," + Chart.ctx + "," + Dict.ctx);
        for (String name : args) System.out.println(name + "=" + System.getProperty(name));
        return Context.ctx;
    }
}
