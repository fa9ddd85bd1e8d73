import ua.vela.ecr.VELALib;

/**
 * A purchase through the installed Java binding, loaded by name from
 * java.library.path. Arguments: the terminal's address and port.
 */
public final class LoadLibraryPurchase {
    private LoadLibraryPurchase() {}

    public static void main(String[] args) throws InterruptedException {
        System.loadLibrary("velaecrjni");
        check(VELALib.InitializeVELA() == 0, "InitializeVELA");
        check(VELALib.CommOpenTCP(args[0], args[1]) == 0, "CommOpenTCP");
        check(VELALib.Purchase(100, 0, 0) == 0, "Purchase");
        long deadline = System.currentTimeMillis() + 60_000;
        while (VELALib.LastResult() == 2 && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        check(VELALib.LastResult() == 0, "purchase result " + VELALib.LastResult());
        System.out.println("purchase approved, amount " + VELALib.Amount());
        VELALib.CommClose();
        VELALib.UninitializeVELA();
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.err.println("failed: " + what);
            System.exit(1);
        }
    }
}
