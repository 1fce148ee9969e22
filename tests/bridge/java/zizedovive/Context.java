package zizedovive;

import java.io.OutputStream;
import java.io.PrintStream;

// The test side of the chart context class: what the workbench relies on,
// plus the program path its init call received.
public class Context {
    public static int ctx;
    public static String initPath;
    public static int initCalls;

    public static class ConsoleOutputStream extends OutputStream {
        @Override
        public native void write(int b);
    }

    public static void init(String path) {
        initPath = path;
        ++initCalls;
        System.setOut(new PrintStream(new ConsoleOutputStream(), true));
    }

    public static native Context getInstance();
    public native String getStartPath();
    public native int nextChartID(int chart);
    public native Chart nextChart(Chart chart);
    public native Chart crtMercatorChart(String name, int dictionary, double scale, double centreLat,
                                         double centreLon, double mainLat, String datum, double value8);
    public native Chart crtGaussChart(String name, int dictionary, double scale, double centreLat, double centreLon,
                                      double meridian, int zoneWidth, double falseEasting, String datum,
                                      double value10);
    public native Chart crtUTMChart(String name, int dictionary, double scale, double centreLat, double centreLon,
                                    double meridian, int zoneWidth, double falseEasting, String datum,
                                    double value10);
    public native Chart crtLambertChart(String name, int dictionary, double scale, double centreLat,
                                        double centreLon, double firstParallel, double secondParallel,
                                        double angle8, String datum, double value10);
    public native Chart crtPolyconChart(String name, int dictionary, double scale, double centreLat,
                                        double centreLon, double angle6, String datum, double value8);
    public native Dict loadDictionary(String name);
    public native Dict getDictionary(int identifier);
    public native int setGeoUnits(int mode);
    public native int getWidth();
    public native int getHeight();
    public native boolean setScaleAndPosition(double scale, double lat, double lon, int x, int y);
    public native boolean overview(double lat1, double lon1, double lat2, double lon2);
    public native boolean overviewChart(Chart chart);
    public native boolean moveLeft();
    public native boolean moveUp();
    public native boolean moveRight();
    public native boolean moveDown();
    public native boolean scaleAll();
    public native boolean scaleBack();
    public native boolean stepBack();
    public native boolean zoomIn();
    public native boolean zoomOut();
    public native boolean redraw();
    public native double getCurScale();
    public native boolean gauss2geo(double x, double y, String datum, double meridian, double falseEasting,
                                    Vertex result);
    public native boolean geo2gauss(double lat, double lon, String datum, double meridian, double falseEasting,
                                    Vertex result);
    public native String printf(String format, Object value);
    public native Chart loadChart(String path);
    public native Chart getChart(String name);
}
