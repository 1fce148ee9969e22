package zizedovive;

// A dataset of the workbench by its handle.
public class Chart {
    public static int ctx;
    public int ch;

    public Chart(int ch) {
        this.ch = ch;
    }
}
