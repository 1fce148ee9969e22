package org.test;

import zizedovive.Chart;
import zizedovive.Context;
import zizedovive.Dict;
import zizedovive.Vertex;

// Calls the natives of the chart context and the dictionary and prints what
// they give, one "name=value" a line, for the scenario its argument names.
public class ContextCalls {
    static void show(String name, Object value) {
        System.out.println(name + "=" + value);
    }

    static int handle(Chart chart) {
        return chart == null ? 0 : chart.ch;
    }

    public static int main(String[] args) {
        Context ctx = Context.getInstance();
        try {
            switch (args[0]) {
                case "printf": printf(ctx); break;
                case "charts": charts(ctx, args); break;
                case "dict": dict(ctx, args); break;
                case "gauss": gauss(ctx); break;
                case "views": views(ctx); break;
                case "failing": return failing(ctx);
                default: return -2;
            }
        } catch (Throwable thrown) {
            // A native left an exception behind.
            show("thrown", thrown);
            return -3;
        }
        return 0;
    }

    static void printf(Context ctx) {
        show("int", ctx.printf("%d items", Integer.valueOf(3)));
        show("short", ctx.printf("<%03d>", Short.valueOf((short) 7)));
        show("real", ctx.printf("%.2f m", Double.valueOf(2.5)));
        show("float", ctx.printf("%g", Float.valueOf(0.5f)));
        show("text", ctx.printf("%s!", "hi"));
        String format = "%d long";
        show("longSame", ctx.printf(format, Long.valueOf(5)) == format);
        String plain = "plain %s";
        String result = ctx.printf(plain, null);
        show("nullEqual", result.equals(plain));
        show("nullNew", result != plain);
        show("unsafe", ctx.printf("%n%*d %s", Integer.valueOf(4)));
        show("second", ctx.printf("%d and %s", Integer.valueOf(9)));
    }

    static void charts(Context ctx, String[] args) {
        Chart first = ctx.nextChart(null);
        show("firstClass", first == null ? "null" : first.getClass().getName());
        show("first", handle(first));
        show("firstId", ctx.nextChartID(0));
        show("second", handle(ctx.nextChart(first)));
        show("afterLast", ctx.nextChart(new Chart(ctx.nextChartID(first.ch))) == null);
        Chart mercator = ctx.crtMercatorChart("javaMercator", 3, 50000, 60, 25, 60, "W84", 100);
        show("mercator", handle(mercator));
        show("byName", handle(ctx.getChart("javaMercator")));
        show("lambert", handle(ctx.crtLambertChart("javaLambert", 3, 250000, 46, 3, 46, 46, 3, "W84", 100)));
        show("gauss", handle(ctx.crtGaussChart("javaGauss", 3, 50000, 60, 25, 27, 6, 500000, "W84", 0)));
        show("utm", handle(ctx.crtUTMChart("javaUtm", 3, 50000, 60, 25, 27, 6, 500000, "W84", 0)));
        show("polycon", handle(ctx.crtPolyconChart("javaPolycon", 3, 50000, 60, 25, 0, "W84", 0)));
        show("loaded", handle(ctx.loadChart(args[1])));
        show("slashName", handle(ctx.getChart(args[2])));
        show("missing", handle(ctx.getChart("no such chart")));
        show("units", ctx.setGeoUnits(2));
        show("unitsBack", ctx.setGeoUnits(0));
        show("overviewChart", ctx.overviewChart(first));
        show("overviewNull", ctx.overviewChart(null));
        show("startPath", ctx.getStartPath());
    }

    static void dict(Context ctx, String[] args) {
        Dict dict = ctx.loadDictionary(args[1]);
        show("loaded", dict == null ? 0 : dict.ds);
        show("unknownFile", ctx.loadDictionary("no-such.dic") == null);
        show("byId", ctx.getDictionary(dict.ds).ds);
        show("unknownId", ctx.getDictionary(9999) == null);
        show("title", dict.getTitle());
        show("objCode", dict.objCodeByAcro("DEPARE"));
        show("objCodeUnknown", dict.objCodeByAcro("NOSUCH"));
        show("objAcro", dict.objAcroByCode(dict.objCodeByAcro("DEPARE")));
        show("objAcroUnknown", dict.objAcroByCode(-5));
        show("objAttrCount", dict.objAttr(dict.objCodeByAcro("DEPARE"), 0));
        show("objAttrFirst", dict.objAttr(dict.objCodeByAcro("DEPARE"), 1));
        show("attrCode", dict.attrCodeByAcro("DRVAL1"));
        show("attrAcro", dict.attrAcroByCode(dict.attrCodeByAcro("DRVAL1")));
        show("attrType", dict.attrType(dict.attrCodeByAcro("DRVAL1")));
        show("objTitle", dict.objTitle(dict.objCodeByAcro("DEPARE")));
        show("attrTitle", dict.attrTitle(dict.attrCodeByAcro("DRVAL1")));
        Dict none = new Dict(9999);
        show("noneTitle", none.getTitle());
        show("noneCode", none.objCodeByAcro("DEPARE"));
    }

    static void gauss(Context ctx) {
        Vertex kept = new Vertex(1, 2);
        show("unknown", ctx.gauss2geo(6650000, 500000, "NOSUCH", 27, 500000, kept));
        show("kept", kept.x + "," + kept.y);
        Vertex geo = new Vertex();
        show("toGeo", ctx.gauss2geo(6650000, 500000, "W84", 27, 500000, geo));
        show("geo", geo.x + "," + geo.y);
        Vertex plane = new Vertex();
        show("toPlane", ctx.geo2gauss(geo.x, geo.y, "w84", 27, 500000, plane));
        show("plane", Math.round(plane.x) + "," + Math.round(plane.y));
        show("nullVertex", ctx.gauss2geo(6650000, 500000, "W84", 27, 500000, null));
    }

    static void views(Context ctx) {
        show("width", ctx.getWidth());
        show("height", ctx.getHeight());
        show("scale", ctx.getCurScale());
        show("scaleAndPosition", ctx.setScaleAndPosition(25000, 60, 25, 10, 20));
        show("overview", ctx.overview(59, 24, 61, 26));
        show("moves", "" + ctx.moveLeft() + ctx.moveUp() + ctx.moveRight() + ctx.moveDown() + ctx.zoomIn()
                          + ctx.zoomOut());
        show("history", "" + ctx.scaleAll() + ctx.stepBack() + ctx.scaleBack());
        show("redraw", ctx.redraw());
    }

    // An operation that reports a failure: its failure value, nothing thrown.
    static int failing(Context ctx) {
        show("bad", ctx.nextChartID(0x7654321));
        show("badChart", handle(ctx.nextChart(new Chart(0x7654321))));
        show("after", "still running");
        return ctx.nextChartID(0x7654321) + 5;
    }
}
