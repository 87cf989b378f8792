package android.content;

public abstract class Context {
    public static final String CONNECTIVITY_SERVICE = "connectivity";

    public Context() {}

    public android.content.res.AssetManager getAssets() { throw new RuntimeException("stand-in"); }

    public java.io.File getFilesDir() { throw new RuntimeException("stand-in"); }

    public String getPackageName() { throw new RuntimeException("stand-in"); }

    public Object getSystemService(String name) { throw new RuntimeException("stand-in"); }

    public void startActivity(Intent intent) { throw new RuntimeException("stand-in"); }
}
