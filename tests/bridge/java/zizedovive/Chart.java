package zizedovive;

// A dataset of the workbench by its handle, with the natives the workbench
// gives the chart class.
public class Chart {
    public static int ctx;
    public int ch;

    public Chart(int ch) {
        this.ch = ch;
    }

    // The chart object, coordinates, borders and whole-chart operations.
    public native Chart crtDSCUChart(String name, int dictionary, double scale, double centreLat, double centreLon,
                                     double latCell, double lonCell, String datum, double value9);
    public native boolean close();
    public native Object getProperty(int property);
    public native boolean setProperty(int property, Object value);
    public native int setGeoUnits(int mode);
    public native boolean map2geo(double x, double y, Vertex result);
    public native boolean geo2map(double x, double y, Vertex result);
    public native boolean ctx2geo(double x, double y, Vertex result);
    public native boolean geo2ctx(double x, double y, Vertex result);
    public native boolean openBorder();
    public native boolean fitBorder();
    public native boolean setBorder(double a1, double a2, double a3, double a4);
    public native Chart duplicate(String name);
    public native boolean updatePresentation();
    public native boolean fullSplit();
    public native boolean cut(int[] edges, int[] features, int mode);
    public native boolean cut2(int[] edges, int[] features, int mode);
    public native Vertex calcCOG(int feature);
    public native int[] findFeatures(int kinds, double x1, double y1, double x2, double y2);
    public native int[] findMetric(int kinds, double x1, double y1, double x2, double y2);
    public native int pointInLine(int line, double x, double y);
    public native int pointInArea(int area, double x, double y);

    // Nodes and edges.
    public native int getNodeNum();
    public native int nextNode(int node);
    public native int crtNode(double x, double y);
    public native boolean delNode(int node);
    public native boolean ediNode(int node, double x, double y);
    public native boolean getNodeXY(int node, Vertex result);
    public native String getNodeAttr(int node, int code);
    public native boolean setNodeAttr(int node, int code, String value);
    public native int getEdgeNum();
    public native int nextEdge(int edge);
    public native int crtEdge(int begin, int end);
    public native boolean delEdge(int edge);
    public native int incEdge(int edge, int position, double x, double y);
    public native boolean ediEdge(int edge, int position, double x, double y);
    public native boolean decEdge(int edge, int position);
    public native int getEdgeBeg(int edge);
    public native int getEdgeEnd(int edge);
    public native int getEdgeXY(int edge, int position, Vertex result);
    public native boolean getEdgeBorder(int edge, Vertex low, Vertex high);
    public native String getEdgeAttr(int edge, int code);
    public native boolean setEdgeAttr(int edge, int code, String value);
    public native int setEdgeBeg(int edge, int node);
    public native int setEdgeEnd(int edge, int node);
    public native int splitEdge(int edge, int position, double x, double y);
    public native boolean mergeEdges(int node);
    public native int getEdge3DNum();
    public native int nextEdge3D(int edge);
    public native int crtEdge3D(double x, double y, double depth);
    public native int incEdge3D(int edge, int position, double x, double y, double depth);
    public native double getEdgeDepth(int edge, int index);
    public native int[] getEdgesOfNode(int node);

    // Features, attributes and links.
    public native int getFeatureNum();
    public native int nextFeature(int feature);
    public native int getFeatureCode(int feature);
    public native int getFeatureDictionary(int feature);
    public native int crtFeature(int code);
    public native int crtFeatureByDict(int code, int dictionary);
    public native boolean delFeature(int feature);
    public native int getAttrsNum(int feature);
    public native int getAttrCode(int feature, int n);
    public native boolean isAttrNull(int feature, int code);
    public native Object getAttrValue(int feature, int code);
    public native int[] getAttrList(int feature, int code);
    public native String getAttrText(int feature, int code);
    public native boolean setAttrText(int feature, int code, String text);
    public native int getAttrInt(int feature, int code, int absent, int isNull);
    public native boolean setAttrInt(int feature, int code, int value);
    public native double getAttrReal(int feature, int code, double absent, double isNull);
    public native boolean setAttrReal(int feature, int code, double value);
    public native boolean setAttrValue(int feature, int code, Object value);
    public native String printAttr(int feature, int code);
    public native String printS57ID(int kind, int index);
    public native Object getFeatureProperty(int feature, int property);
    public native int getMetricType(int feature);
    public native boolean linkM2S(int master, int slave);
    public native boolean linkP2P(int first, int second);
    public native int getMasters(int feature, int n);
    public native int getSlaves(int feature, int n);
    public native int getPeers(int feature, int n);
    public native int[] getFeaturesOfNode(int node);
    public native int[] getFeaturesOfEdge(int edge);

    // Feature geometry, lines and areas.
    public native int getFeatureNode(int feature);
    public native int getFeatureEdge(int feature);
    public native boolean setFeatureNode(int feature, int node);
    public native boolean setFeatureEdge(int feature, int edge);
    public native int incFeatureLine(int feature, int position, int edge, int flags);
    public native boolean ediFeatureLine(int feature, int edge, int newEdge, int flags);
    public native int getFeatureLine(int feature, int position, Object reference);
    public native int incFeatureArea(int feature, int ring, int position, int edge, int flags);
    public native boolean ediFeatureArea(int feature, int edge, int newEdge, int flags);
    public native int getFeatureArea(int feature, int ring, int position, Object reference);
    public native int getFeatureLineSpatial(int feature);
    public native int getFeatureAreaSpatial(int feature);
    public native boolean setFeatureLineSpatial(int feature, int line);
    public native boolean setFeatureAreaSpatial(int feature, int area);
    public native boolean unlinkSpatial(int feature);
    public native boolean dropMetric(int feature);
    public native boolean reassemble(int feature);
    public native boolean reverseLine(int feature);
    public native boolean testArea(int area);
    public native int nextLine(int line);
    public native int crtLine();
    public native boolean delLine(int line);
    public native int getLine(int line, int position, Object reference);
    public native boolean getLineBorder(int line, Vertex low, Vertex high);
    public native int incLine(int line, int position, int edge, int flags);
    public native boolean ediLine(int line, int edge, int newEdge, int flags);
    public native int nextArea(int area);
    public native int crtArea();
    public native boolean delArea(int area);
    public native int getArea(int area, int position, Object reference);
    public native int incArea(int area, int position, int element, int flags);
    public native boolean ediArea(int area, int element, int newElement, int flags);
}
