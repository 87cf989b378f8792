package android.net;

public class ConnectivityManager {
    public NetworkInfo getActiveNetworkInfo() { throw new RuntimeException("stand-in"); }
}
