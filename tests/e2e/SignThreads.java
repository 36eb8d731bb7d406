// A Java SunPKCS11 application for the end-to-end tests: several threads sign with the token's
// key at once and check every signature against the certificate in software. What it prints
// depends only on the token's contents (PKCS #1 v1.5 signatures are deterministic).
// Usage: java SignThreads MODULE PIN THREADS ROUNDS
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.Security;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HexFormat;
import java.util.List;
import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.IvParameterSpec;

public class SignThreads {
  public static void main(String[] args) throws Exception {
    String module = args[0];
    char[] pin = args[1].toCharArray();
    int threads = Integer.parseInt(args[2]);
    int rounds = Integer.parseInt(args[3]);

    Provider p = Security.getProvider("SunPKCS11")
        .configure("--name=e2e\nlibrary=" + module + "\nslotListIndex=0\n");
    KeyStore ks = KeyStore.getInstance("PKCS11", p);
    ks.load(null, pin);
    List<String> aliases = Collections.list(ks.aliases());
    Collections.sort(aliases);
    System.out.println("aliases: " + aliases);
    PrivateKey key = (PrivateKey) ks.getKey("e2e-rsa", null);
    Certificate cert = ks.getCertificate("e2e-rsa");
    System.out.println("key: " + key.getAlgorithm() + ", certificate: " + cert.getType());

    String[] results = new String[threads];
    List<Thread> workers = new ArrayList<>();
    for (int t = 0; t < threads; t++) {
      final int id = t;
      Thread w = new Thread(() -> {
        try {
          MessageDigest all = MessageDigest.getInstance("SHA-256");
          int valid = 0;
          for (int r = 0; r < rounds; r++) {
            byte[] message = ("thread " + id + " round " + r).getBytes("UTF-8");
            Signature s = Signature.getInstance("SHA256withRSA", p);
            s.initSign(key);
            s.update(message);
            byte[] sig = s.sign();
            Signature v = Signature.getInstance("SHA256withRSA", "SunRsaSign");
            v.initVerify(cert.getPublicKey());
            v.update(message);
            if (v.verify(sig)) valid++;
            all.update(sig);
          }
          results[id] = "thread " + id + ": " + valid + "/" + rounds + " valid, signatures sha256 "
              + HexFormat.of().formatHex(all.digest());
        } catch (Exception e) {
          results[id] = "thread " + id + ": " + e;
        }
      });
      workers.add(w);
      w.start();
    }
    for (Thread w : workers) w.join();
    for (String r : results) System.out.println(r);

    // Decryption on the token of what software encrypted to the certificate's key, and an AES
    // key made on the token (random, so only the round trip is shown).
    byte[] secret = "ombrel end-to-end: Java decrypts on the token".getBytes("UTF-8");
    Cipher soft = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
    soft.init(Cipher.ENCRYPT_MODE, cert.getPublicKey());
    Cipher token = Cipher.getInstance("RSA/ECB/PKCS1Padding", p);
    token.init(Cipher.DECRYPT_MODE, key);
    System.out.println("RSA decryption on the token: "
        + Arrays.equals(token.doFinal(soft.doFinal(secret)), secret));
    KeyGenerator kg = KeyGenerator.getInstance("AES", p);
    kg.init(128);
    SecretKey aes = kg.generateKey();
    IvParameterSpec iv = new IvParameterSpec(new byte[16]);
    Cipher enc = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
    enc.init(Cipher.ENCRYPT_MODE, aes, iv);
    Cipher dec = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
    dec.init(Cipher.DECRYPT_MODE, aes, iv);
    System.out.println("AES round trip on the token: "
        + Arrays.equals(dec.doFinal(enc.doFinal(secret)), secret));
    byte[] random = new byte[32];
    SecureRandom.getInstance("PKCS11", p).nextBytes(random);
    System.out.println("random bytes: " + random.length);
  }
}
