package android.view;

public class View {
    public View(android.content.Context context) { throw new RuntimeException("stand-in"); }

    public boolean onTouchEvent(MotionEvent event) { throw new RuntimeException("stand-in"); }

    public void setFocusableInTouchMode(boolean focusableInTouchMode) { throw new RuntimeException("stand-in"); }
}
