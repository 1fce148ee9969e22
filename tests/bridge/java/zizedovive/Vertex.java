package zizedovive;

public class Vertex {
    public double x;
    public double y;

    public Vertex() {}

    public Vertex(double x, double y) {
        this.x = x;
        this.y = y;
    }
}
