package zizedovive;

// A loaded dictionary by its identifier.
public class Dict {
    public static int ctx;
    public int ds;

    public Dict(int ds) {
        this.ds = ds;
    }

    public native String getTitle();
    public native int objCodeByAcro(String acronym);
    public native String objAcroByCode(int code);
    public native int objAttr(int code, int n);
    public native int attrCodeByAcro(String acronym);
    public native String attrAcroByCode(int code);
    public native int attrType(int code);
    public native String objTitle(int code);
    public native String attrTitle(int code);
}
