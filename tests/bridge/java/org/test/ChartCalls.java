package org.test;

import application.AppContext;
import java.util.Arrays;
import zizedovive.Chart;
import zizedovive.Vertex;

// Calls the natives of the chart class and of the application class on a
// chart made by crtDSCUChart and prints what they give, one "name=value" a
// line, for the scenario its first argument names.
public class ChartCalls {
    // S-57 codes: the cardinal beacon and some of its attributes.
    static final int BEACON = 5, SHAPE = 2, COLOUR = 75, HEIGHT = 95, NAME = 116, SCALE_MIN = 133;

    static void show(String name, Object value) {
        System.out.println(name + "=" + (value instanceof int[] ? Arrays.toString((int[]) value) : value));
    }

    static String point(Vertex v) {
        return v == null ? "null" : Math.round(v.x) + "," + Math.round(v.y);
    }

    static Chart newChart(String name) {
        return new Chart(0).crtDSCUChart(name, 3, 50000, 60, 25, 0.5, 0.5, "W84", 0);
    }

    public static int main(String[] args) {
        try {
            switch (args[0]) {
                case "features": features(); break;
                case "nodesAndEdges": nodesAndEdges(); break;
                case "lines": lines(); break;
                case "areas": areas(); break;
                case "whole": whole(args); break;
                case "application": application(args); break;
                case "badHandles": badHandles(); break;
                default: return -2;
            }
        } catch (Throwable thrown) {
            // A native left an exception behind.
            show("thrown", thrown);
            return -3;
        }
        return 0;
    }

    static void features() {
        Chart c = newChart("javaFeatures");
        show("chart", c.ch);
        int first = c.crtFeature(BEACON), second = c.crtFeature(BEACON), third = c.crtFeatureByDict(BEACON, 3);
        show("created", first + "," + second + "," + third);
        show("badCode", c.crtFeature(9999));
        show("deleted", c.delFeature(first));
        show("nextFromStart", c.nextFeature(0));
        show("nextAfterSecond", c.nextFeature(second));
        show("nextPastTable", c.nextFeature(99));
        show("count", c.getFeatureNum());
        show("code", c.getFeatureCode(second));
        show("dictionary", c.getFeatureDictionary(second));

        show("setList", c.setAttrText(second, COLOUR, "3,7"));
        show("listText", c.getAttrText(second, COLOUR));
        show("list", c.getAttrList(second, COLOUR));
        show("listCount", c.getAttrInt(second, COLOUR, -1, -2));
        c.setAttrText(third, COLOUR, "5");
        show("oneText", c.getAttrText(third, COLOUR));
        show("notList", c.getAttrList(second, HEIGHT));
        show("setNull", c.setAttrText(second, HEIGHT, "<empty>"));
        show("nullText", c.getAttrText(second, HEIGHT));
        show("isNull", c.isAttrNull(second, HEIGHT));
        show("intNull", c.getAttrInt(second, HEIGHT, -1, -2));
        show("realNull", c.getAttrReal(second, HEIGHT, -1.5, -2.5));
        show("intAbsent", c.getAttrInt(second, SCALE_MIN, -1, -2));
        show("realAbsent", c.getAttrReal(second, SCALE_MIN, -1.5, -2.5));
        show("textAbsent", c.getAttrText(second, SCALE_MIN));
        show("textNullString", c.setAttrText(second, NAME, null));

        show("setInt", c.setAttrInt(second, SCALE_MIN, 22000));
        show("int", c.getAttrInt(second, SCALE_MIN, -1, -2));
        show("setReal", c.setAttrReal(second, HEIGHT, 12.5));
        show("real", c.getAttrReal(second, HEIGHT, -1, -2));
        show("realAsInt", c.getAttrInt(second, HEIGHT, -1, -2));
        show("intIntoReal", c.setAttrInt(third, HEIGHT, 7));
        show("intIntoRealReads", c.getAttrReal(third, HEIGHT, -1, -2));
        show("setValueInt", c.setAttrValue(second, SHAPE, Integer.valueOf(3)));
        Object shape = c.getAttrValue(second, SHAPE);
        show("valueInt", shape.getClass().getName() + " " + shape);
        Object height = c.getAttrValue(second, HEIGHT);
        show("valueReal", height.getClass().getName() + " " + height);
        // The largest and the smallest normal double come back as Java's constants.
        c.setAttrReal(third, HEIGHT, Double.MAX_VALUE);
        show("largest", c.getAttrValue(third, HEIGHT).equals(Double.MAX_VALUE));
        c.setAttrReal(third, HEIGHT, Double.MIN_NORMAL);
        show("smallestNormal", c.getAttrValue(third, HEIGHT).equals(Double.MIN_VALUE));
        show("setValueText", c.setAttrValue(second, NAME, "B\u00f8je"));
        Object name = c.getAttrValue(second, NAME);
        show("valueText", name.getClass().getName() + " " + name);
        show("nameText", c.getAttrText(second, NAME));
        show("setValueLong", c.setAttrValue(second, SHAPE, Long.valueOf(3)));
        show("setValueNull", c.setAttrValue(second, SHAPE, null));
        show("afterRemoval", c.getAttrValue(second, SHAPE));
        show("attrsNum", c.getAttrsNum(second));
        show("attrCode", c.getAttrCode(second, 1));
        show("printAttr", c.printAttr(second, COLOUR));
        show("featureProperty", c.getFeatureProperty(second, 2));
        show("metricNone", c.getMetricType(second));
        show("s57id", c.printS57ID(0x40, second));

        show("linkM2S", c.linkM2S(second, third));
        show("masters", c.getMasters(third, 0));
        show("firstSlave", c.getSlaves(second, 1));
        show("linkP2P", c.linkP2P(second, third));
        show("peers", c.getPeers(second, 0));
    }

    static void nodesAndEdges() {
        Chart c = newChart("javaEdges");
        show("chart", c.ch);
        int n1 = c.crtNode(0, 0), n2 = c.crtNode(1000, 0), n3 = c.crtNode(1000, 1000);
        show("nodes", c.getNodeNum());
        show("nextNode", c.nextNode(0) == n1);
        Vertex v = new Vertex();
        show("ediNode", c.ediNode(n3, 1000, 2000));
        show("nodeXY", c.getNodeXY(n3, v) + " " + point(v));
        show("setNodeAttr", c.setNodeAttr(n1, 1, "x"));
        show("nodeAttr", c.getNodeAttr(n1, 1));
        int e1 = c.crtEdge(n1, n2), e2 = c.crtEdge(n2, n3);
        show("edges", c.getEdgeNum());
        show("nextEdge", c.nextEdge(0) == e1);
        show("incEdge", c.incEdge(e1, 0, 500, 10));
        show("ediEdge", c.ediEdge(e1, 1, 500, 20));
        Vertex at = new Vertex();
        show("edgeXY", c.getEdgeXY(e1, 1, at) + " " + point(at));
        show("edgeXYNull", c.getEdgeXY(e1, 1, null));
        Vertex low = new Vertex(), high = new Vertex();
        show("edgeBorder", c.getEdgeBorder(e1, low, high) + " " + point(low) + " " + point(high));
        show("decEdge", c.decEdge(e1, 1));
        show("begEnd", (c.getEdgeBeg(e1) == n1) + "," + (c.getEdgeEnd(e1) == n2));
        show("setEdgeAttr", c.setEdgeAttr(e1, 1, "y"));
        show("edgeAttr", c.getEdgeAttr(e1, 1));
        show("edgesOfNode", c.getEdgesOfNode(n2).length);
        int n4 = c.crtNode(0, 1000);
        show("setEdgeEnd", c.setEdgeEnd(e2, n4));
        show("setEdgeBeg", c.setEdgeBeg(e2, n2));
        show("split", c.splitEdge(e2, 0, 500, 500) != 0);
        show("merge", c.mergeEdges(n1));
        int loose = c.crtEdge(c.crtNode(5000, 5000), c.crtNode(6000, 5000));
        show("delEdge", c.delEdge(loose));
        show("delUsedNode", c.delNode(n2));
        show("delNode", c.delNode(c.crtNode(7000, 7000)));

        int s = c.crtEdge3D(10, 10, -2.5);
        show("edges3D", c.getEdge3DNum() + " " + (c.nextEdge3D(0) == s));
        show("depthHalfDown", c.getEdgeDepth(s, 0));
        show("incEdge3D", c.incEdge3D(s, 0, 20, 20, 2.5));
        show("depthHalfUp", c.getEdgeDepth(s, 0));
        int sounding = c.crtFeature(BEACON), plain = c.crtFeature(BEACON), point = c.crtFeature(BEACON);
        show("setFeatureEdge", c.setFeatureEdge(sounding, s) + "," + c.setFeatureEdge(plain, e1));
        show("metric3D", c.getMetricType(sounding));
        show("metricEdge", c.getMetricType(plain));
        show("featureEdge", c.getFeatureEdge(plain) == e1);
        show("setFeatureNode", c.setFeatureNode(point, n3));
        show("featureNode", c.getFeatureNode(point) == n3);
        show("metricNode", c.getMetricType(point));
        show("featuresOfEdge", c.getFeaturesOfEdge(e1));
        show("featuresOfNode", c.getFeaturesOfNode(n3));
        show("featureLineOfEdge", c.getFeatureLine(plain, 5, new ElementRef()));
        ElementRef ref = new ElementRef();
        c.getFeatureLine(plain, 1, ref);
        show("featureLineOfEdgeRef", (ref.i == e1) + " " + ref.flag);
        show("featureEdgeWrongKind", c.getFeatureEdge(point));
        c.close();
    }

    static void lines() {
        Chart c = newChart("javaLines");
        show("chart", c.ch);
        int n1 = c.crtNode(0, 0), n2 = c.crtNode(1000, 0), n3 = c.crtNode(1000, 1000);
        int e1 = c.crtEdge(n1, n2), e2 = c.crtEdge(n2, n3), e3 = c.crtEdge(n3, n1);
        int f = c.crtFeature(BEACON);
        show("edges", e1 + "," + e2 + "," + e3);
        show("incFirst", c.incFeatureLine(f, 0, e2, 0));
        show("incSecond", c.incFeatureLine(f, 0, e1, 0));
        ElementRef ref = new ElementRef();
        show("lineCount", c.getFeatureLine(f, 1, ref));
        show("firstInChain", ref.i);
        c.getFeatureLine(f, 9, ref);
        show("lastInChain", ref.i);
        ElementRef untouched = new ElementRef();
        show("lineOfNone", c.getFeatureLine(c.crtFeature(BEACON), 1, untouched) + " " + untouched);
        show("lineNullRef", c.getFeatureLine(f, 1, null));
        show("metricLine", c.getMetricType(f));
        int line = c.getFeatureLineSpatial(f);
        show("lineSpatial", line != 0);
        show("nextLine", c.nextLine(0) == line);
        show("getLine", c.getLine(line, 2, ref) + " " + ref.i);
        show("getLineNull", c.getLine(line, 1, null));
        Vertex low = new Vertex(), high = new Vertex();
        show("lineBorder", c.getLineBorder(line, low, high) + " " + point(low) + " " + point(high));
        show("ediLineMissing", c.ediLine(line, e3, 0, 0));
        show("ediLineRemove", c.ediLine(line, e1, 0, 0));
        show("afterRemove", c.getLine(line, 1, ref) + " " + ref.i);
        show("incLine", c.incLine(line, 0, e1, 0));
        show("ediLineReplace", c.ediLine(line, e1, e3, 0x10));
        c.getLine(line, 1, ref);
        show("replaced", ref.i + "/" + ref.flag);
        show("ediFeatureLine", c.ediFeatureLine(f, e3, e1, 0));
        show("reverseLine", c.reverseLine(f));
        show("reassemble", c.reassemble(f));
        show("pointInLine", c.pointInLine(line, 10, 10));

        int g = c.crtFeature(BEACON);
        int own = c.crtLine();
        show("incOwnLine", c.incLine(own, 1, e3, 0));
        show("setLineSpatial", c.setFeatureLineSpatial(g, own));
        show("lineSpatialOfG", c.getFeatureLineSpatial(g) == own);
        show("setAreaOnLine", c.setFeatureAreaSpatial(g, 1));
        show("unlink", c.unlinkSpatial(g) + " " + c.getMetricType(g));
        show("delLine", c.delLine(own));
        show("dropMetric", c.dropMetric(f));
        c.close();
    }

    static void areas() {
        Chart c = newChart("javaAreas");
        show("chart", c.ch);
        int n1 = c.crtNode(0, 0), n2 = c.crtNode(1000, 0), n3 = c.crtNode(1000, 1000);
        int e1 = c.crtEdge(n1, n2), e2 = c.crtEdge(n2, n3), e3 = c.crtEdge(n3, n1);
        int ring = c.crtLine();
        c.incLine(ring, 0, e1, 0);
        c.incLine(ring, 0, e2, 0);
        c.incLine(ring, 0, e3, 0);
        int area = c.crtArea();
        show("incArea", c.incArea(area, 1, ring, 4));
        show("nextArea", c.nextArea(0) == area);
        ElementRef ref = new ElementRef();
        show("getArea", c.getArea(area, 1, ref) + " " + (ref.i == ring) + " " + ref.flag);
        show("testArea", c.testArea(area));
        show("testBadArea", c.testArea(area + 50));
        int f = c.crtFeature(BEACON);
        show("setAreaSpatial", c.setFeatureAreaSpatial(f, area));
        show("areaSpatial", c.getFeatureAreaSpatial(f) == area);
        show("metricArea", c.getMetricType(f));
        show("pointInArea", c.pointInArea(area, 500, 100));
        show("featureArea", c.getFeatureArea(f, 1, 1, ref) + " " + ref.i);
        int g = c.crtFeature(BEACON);
        show("incFeatureArea", c.incFeatureArea(g, 0, 0, e1, 0));
        show("ediFeatureArea", c.ediFeatureArea(g, e1, e2, 0));
        show("ediAreaMissing", c.ediArea(area, ring + 77, 0, 0));
        int other = c.crtArea();
        show("incOther", c.incArea(other, 1, ring, 4));
        show("ediArea", c.ediArea(other, ring, ring, 4));
        show("delArea", c.delArea(other));
        Vertex cog = c.calcCOG(f);
        show("cog", point(cog));
        show("cogOfNone", c.calcCOG(c.crtFeature(BEACON)));
        c.close();
    }

    static void whole(String[] args) {
        Chart c = newChart("javaWhole");
        show("chart", c.ch);
        int n1 = c.crtNode(0, 0), n2 = c.crtNode(1000, 0), n3 = c.crtNode(1000, 1000), n4 = c.crtNode(0, 1000);
        int e1 = c.crtEdge(n1, n2), e2 = c.crtEdge(n2, n3), e3 = c.crtEdge(n3, n4), e4 = c.crtEdge(n4, n1);
        int f = c.crtFeature(BEACON);
        c.setFeatureEdge(f, e1);
        show("findFeatures", c.findFeatures(4, -10, -10, 2000, 2000));
        show("findMetric", c.findMetric(4, -10, -10, 2000, 2000).length);
        show("findNothing", c.findFeatures(4, 50000, 50000, 60000, 60000));
        show("cut", c.cut(new int[] {e1, e2, e3, e4}, null, 0));
        show("cut2", c.cut2(new int[] {}, new int[] {f}, 0));
        show("fullSplit", c.fullSplit());
        Object scale = c.getProperty(1);
        show("property", scale == null ? "null" : scale.getClass().getName());
        show("setPropertyLong", c.setProperty(1, Long.valueOf(3)));
        show("setProperty", c.setProperty(114, "renamed"));
        show("propertyBack", c.getProperty(114));
        show("units", c.setGeoUnits(1) + "," + c.setGeoUnits(0));
        Vertex geo = new Vertex(), back = new Vertex(), ctxGeo = new Vertex(), ctx = new Vertex();
        show("geo2map", c.geo2map(61, 26, back));
        show("map2geo", c.map2geo(back.x, back.y, geo) + " " + Math.round(geo.x * 10) + "," + Math.round(geo.y * 10));
        show("ctx2geo", c.ctx2geo(1000, 1000, ctxGeo));
        show("geo2ctx", c.geo2ctx(ctxGeo.x, ctxGeo.y, ctx));
        show("openBorder", c.openBorder());
        show("fitBorder", c.fitBorder());
        show("setBorder", c.setBorder(59.5, 24.5, 60.5, 25.5));
        show("updatePresentation", c.updatePresentation());
        Chart copy = c.duplicate("javaCopy");
        show("duplicate", copy == null ? "null" : copy.getClass().getName() + " " + (copy.ch != c.ch));
        show("closeCopy", copy.close());
        show("close", c.close());
        show("closeAgain", c.close());
    }

    // A chart object of a handle that is no dataset, and numbers outside
    // their tables: the failure values, nothing thrown.
    static void badHandles() {
        Chart bad = new Chart(0x7654321);
        show("badNodes", bad.getNodeNum());
        show("badNext", bad.nextFeature(0));
        show("badText", bad.getAttrText(1, COLOUR));
        show("badInt", bad.getAttrInt(1, COLOUR, -7, -8));
        show("badList", bad.getAttrList(1, COLOUR));
        show("badIncLine", bad.incFeatureLine(1, 0, 1, 0));
        show("badSplit", bad.fullSplit());
        Chart c = newChart("javaBadRows");
        show("rowText", c.getAttrText(55, COLOUR));
        show("rowReal", c.getAttrReal(55, HEIGHT, -3, -4));
        show("rowSet", c.setAttrValue(55, HEIGHT, Double.valueOf(1)));
        show("rowLine", c.getFeatureLine(55, 1, new ElementRef()));
        show("rowMetric", c.getMetricType(55));
        show("lineIndex", c.getLine(77, 1, new ElementRef()));
        show("ediLineIndex", c.ediLine(77, 1, 0, 0));
        show("areaIndex", c.getArea(77, 1, new ElementRef()));
        show("unlinkRow", c.unlinkSpatial(55));
        show("after", "still running");
        c.close();
    }

    static void application(String[] args) {
        AppContext app = new AppContext();
        int handle = Integer.parseInt(args[1]);
        int paper = Integer.parseInt(args[2]);
        String saveTo = args[3];
        show("active", app.getActivePC() == null ? "null" : "" + app.getActivePC().ch);
        show("updateEdge", app.updateObject(handle, 6, 1));
        show("updateLine", app.updateObject(handle, 4, 1));
        show("updateFeature0", app.updateObject(handle, 0, 1));
        show("updateFeature64", app.updateObject(handle, 64, 1));
        show("highlight", app.highlightObject(handle, 64, 1));
        show("isHighlighted", app.isHighlighted(handle, 64, 1));
        show("highlightNode", app.highlightObject(handle, 1, 1));
        show("isNodeHighlighted", app.isHighlighted(handle, 1, 1));
        show("overview", app.overviewObject(handle, 64, 1));
        show("showInTree", app.showInTree(2, 1));
        Vertex extent = new Vertex(5, 5);
        show("textExtent", app.getTextExtent("Wide", "Liberation Sans", 10, 0, 0, extent) + " " + point(extent));
        show("loadNull", app.loadToEditor(null) == null ? "null" : "chart");
        show("loadChart", app.loadToEditor(new Chart(handle)) == null ? "null" : "chart");
        show("editorActive", app.getActivePC() == null ? "null" : "" + app.getActivePC().ch);
        show("query", app.queryFeature(1));
        show("queried", app.isFeatureQueried(1));
        show("clearQuery", app.clearQuery());
        show("queriedAfterClear", app.isFeatureQueried(1));
        show("setFeatureStyle", app.setFeatureStyle(handle, 1, "no such style"));
        show("graphLibNotPaper", app.getGraphLibNum(handle, "symbols"));
        show("graphLibNoLibrary", app.getGraphLibNum(paper, "symbols"));
        show("graphLibValNotPaper", app.getGraphLibVal(handle, "fonts", 0));
        int library = Integer.parseInt(args[4]);
        show("graphLibCount", app.getGraphLibNum(library, "fonts"));
        show("graphLibName", app.getGraphLibVal(library, "fonts", 0));
        show("graphLibKey", app.getGraphLibVal(library, "#fonts", 0));
        show("shift360", app.shift360(handle));
        show("progress", "" + app.progressStep() + app.progressSet(3) + app.progressStart("Working", 10)
                             + app.progressStep() + app.progressFinish());
        show("saveDCF", app.saveDCF(handle, saveTo));
        show("saveDCFNoFolder", app.saveDCF(handle, saveTo + "/no/such/folder/x.dcf"));
        show("saveDCFBadHandle", app.saveDCF(0x7654321, saveTo));
        show("embedGraphLib", app.embedGraphLib(handle));
        show("compact", app.compact(handle, 0));
    }
}
