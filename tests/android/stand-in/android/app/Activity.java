package android.app;

public class Activity extends android.content.Context {
    public Activity() { throw new RuntimeException("stand-in"); }

    protected void onCreate(android.os.Bundle savedInstanceState) { throw new RuntimeException("stand-in"); }

    protected void onPause() { throw new RuntimeException("stand-in"); }

    protected void onResume() { throw new RuntimeException("stand-in"); }

    protected void onDestroy() { throw new RuntimeException("stand-in"); }

    public void onBackPressed() { throw new RuntimeException("stand-in"); }

    public final void runOnUiThread(Runnable action) { throw new RuntimeException("stand-in"); }

    public void setContentView(android.view.View view) { throw new RuntimeException("stand-in"); }

    public void finish() { throw new RuntimeException("stand-in"); }
}
