package android.opengl;

public class GLSurfaceView extends android.view.SurfaceView {
    public static final int RENDERMODE_WHEN_DIRTY = 0;
    public static final int RENDERMODE_CONTINUOUSLY = 1;

    public interface Renderer {
        void onSurfaceCreated(javax.microedition.khronos.opengles.GL10 gl,
                javax.microedition.khronos.egl.EGLConfig config);

        void onSurfaceChanged(javax.microedition.khronos.opengles.GL10 gl, int width, int height);

        void onDrawFrame(javax.microedition.khronos.opengles.GL10 gl);
    }

    public GLSurfaceView(android.content.Context context) {
        super(context);
        throw new RuntimeException("stand-in");
    }

    public void setEGLContextClientVersion(int version) { throw new RuntimeException("stand-in"); }

    public void setEGLConfigChooser(int redSize, int greenSize, int blueSize, int alphaSize,
            int depthSize, int stencilSize) { throw new RuntimeException("stand-in"); }

    public void setPreserveEGLContextOnPause(boolean preserveOnPause) { throw new RuntimeException("stand-in"); }

    public void setRenderer(Renderer renderer) { throw new RuntimeException("stand-in"); }

    public void setRenderMode(int renderMode) { throw new RuntimeException("stand-in"); }

    public void queueEvent(Runnable r) { throw new RuntimeException("stand-in"); }

    public void onPause() { throw new RuntimeException("stand-in"); }

    public void onResume() { throw new RuntimeException("stand-in"); }
}
