package application;

import zizedovive.Chart;
import zizedovive.Context;
import zizedovive.Vertex;

// The workbench's application class: it finds its interpreter through the
// "ctx" it inherits.
public class AppContext extends Context {
    public native boolean updateObject(int chart, int kind, int index);
    public native boolean overviewObject(int chart, int kind, int index);
    public native boolean highlightObject(int chart, int kind, int index);
    public native boolean isHighlighted(int chart, int kind, int index);
    public native boolean showInTree(int kind, int index);
    public native boolean isFeatureQueried(int feature);
    public native boolean queryFeature(int feature);
    public native boolean clearQuery();
    public native boolean getTextExtent(String text, String face, double size, int italic, int bold, Vertex result);
    public native Chart getActivePC();
    public native Chart loadToEditor(Chart chart);
    public native boolean setFeatureStyle(int chart, int feature, String style);
    public native int getGraphLibNum(int chart, String path);
    public native String getGraphLibVal(int chart, String path, int index);
    public native boolean shift360(int chart);
    public native boolean progressStart(String text, int total);
    public native boolean progressFinish();
    public native boolean progressStep();
    public native boolean progressSet(int position);
    public native int saveDCF(int chart, String path);
    public native boolean embedGraphLib(int chart);
    public native boolean compact(int chart, int mode);
}
