// Answers crypto requests with Bouncy Castle, one request per input line and
// one answer per output line, so a test starts the Java machine only once.
//
// Request: op dir blockBits key iv data  (hex fields, "-" for empty; dir is
// "enc" or "dec"). Answer: the output in hex, "-" when empty, or "error ..."
// when Bouncy Castle refuses the request.
//
// DSTU 4145 requests (numbers in big-endian hex, the hash as the bytes
// signed; the curve y^2 + xy = x^3 + A x^2 + B over the polynomial
// t^m + t^k3 + t^k2 + t^k1 + 1, k2 = k3 = 0 for a trinomial, in decimal):
//   dstu-sign m k1 k2 k3 A B n h Px Py d hash        -> "r s" (hex)
//   dstu-verify m k1 k2 k3 A B n h Px Py Qx Qy hash r s -> "01" valid, "00" not
//
// DSTU 4145 named curves, points, certificates and requests (index 0 to 9 of
// DSTU4145NamedCurves; numbers in big-endian hex, sizes in decimal):
//   dstu-curve index              -> "m k1 k2 k3 A B n h Gx Gy"
//   dstu-point-encode index x y   -> DSTU4145PointEncoder's compressed bytes (big-endian)
//   dstu-point-decode index bytes -> "x y"
//   dstu-signed-verify der        -> "01" when the self-signed certificate or
//       request verifies under its own key (Bouncy Castle's DSTU 4145
//       signature classes for dstu4145le/be, DSTU7564Digest with
//       DSTU4145Signer for the DSTU 7564 signature identifiers), else "00"
//   dstu-cert-make index          -> a self-signed certificate (DER) on a new
//       key, signed GOST3411WITHDSTU4145LE
//   cert-gost3411 der data        -> the GOST 34.311 hash of data under the
//       S-box of the certificate's DSTU 4145 key
//   cert-dstu-verify der hash sig -> "01" when sig, the little-endian r || s
//       the system signs with, verifies over hash under the certificate's key
//
// GOST 28147 and GOST 34.311 under the default DSTU 4145 S-box (DKE) of
// DSTU4145Params:
//   gost-ecb enc|dec 64 key - data  -> GOST 28147 ECB over whole blocks (32-byte key)
//   gost3411-dke enc 256 - - data   -> the hash
//
// X9.31 RSA signatures with SHA-256 (numbers in big-endian hex, the message
// as the bytes hashed):
//   x931-sign n d message          -> the signature, as many bytes as n
//   x931-verify n e message sig    -> "01" valid, "00" not
//
// PKCS#12 key derivation over GOST 34.311 (key: the 128 S-box cells of the
// digest and cipher, then the password's UTF-8 bytes; iv: the salt;
// blockBits: the iteration count):
//   gost-p12-pbe enc|dec ...  -> GOST 28147 CFB under the derived key and IV
//   gost-p12-mac enc ...      -> HMAC-GOST 34.311 of data under the derived MAC key
//
// Key agreement on the named DSTU 4145 curves (index 0 to 9 of
// DSTU4145NamedCurves, numbers in big-endian hex; the answer is the shared
// value in big-endian hex):
//   ecdh-named index cofactor|plain d Qx Qy   (ECDHCBasicAgreement | ECDHBasicAgreement)
//   ecmqv-named index d1 d2 Q2x Q2y Q1Vx Q1Vy Q2Vx Q2Vy   (ECMQVBasicAgreement: own static d1,
//       own ephemeral d2 with its point Q2, the peer's static Q1V and ephemeral Q2V)
//   ecmqv-curve name d1 d2 Q2x Q2y Q1Vx Q1Vy Q2Vx Q2Vy   (the same on a curve of
//       ECNamedCurveTable by its name: prime256v1, sect283r1, brainpoolP256t1, secp224k1 ...)
//
// EdDSA of RFC 8032 (kind ed25519ctx, ed25519ph, ed448 or ed448ph; keys,
// contexts, messages and signatures as their RFC 8032 bytes in hex, "-" for
// empty):
//   eddsa-sign kind secret context message          -> the signature
//   eddsa-verify kind public context message sig    -> "01" valid, "00" not
// HMAC over the national hashes with the HMAC block of blockBits (the
// digest records' block), keys longer than the block hashed first:
//   hmac-gost3411 enc blockBits key - data     (GOST 34.311 under the DKE S-box)
//   hmac-dstu7564-256|384|512 enc blockBits key - data
//
// PKCS#12 read with Bouncy Castle's ASN.1 classes and primitives: the MAC
// (PKCS#12 key derivation over the MAC's digest) checked, every encrypted
// safe and shrouded key bag decrypted (PBES2: PBKDF2 with its PRF, Kalyna-128
// in CBC or ECB with PKCS#7 padding, or in CFB, OFB or CTR; the Kalyna IV as
// SEQUENCE { OCTET STRING }); key: the password's UTF-8 bytes:
//   p12-key enc 0 password - der   -> the private key's PrivateKeyInfo DER
//
// CMS signed messages (RFC 5652) of Bouncy Castle's JCA signatures (alg:
// SHA256withRSA, SHA256withRSAandMGF1 or SHA256withECDSA; key: PKCS#8 DER;
// cert: the signer's certificate DER), the content attached or detached:
//   cms-sign alg attached|detached key cert data  -> the ContentInfo DER
//
// X25519 and X448 of RFC 7748 (the scalar and u as their RFC 7748 bytes):
//   x25519 scalar u | x448 scalar u                 -> the shared secret
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.math.BigInteger;
import java.security.SecureRandom;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.ua.DSTU4145NamedCurves;
import org.bouncycastle.crypto.BasicAgreement;
import org.bouncycastle.crypto.BlockCipher;
import org.bouncycastle.crypto.agreement.ECDHBasicAgreement;
import org.bouncycastle.crypto.agreement.ECDHCBasicAgreement;
import org.bouncycastle.crypto.agreement.ECMQVBasicAgreement;
import org.bouncycastle.crypto.params.MQVPrivateParameters;
import org.bouncycastle.crypto.params.MQVPublicParameters;
import org.bouncycastle.crypto.BufferedBlockCipher;
import org.bouncycastle.crypto.digests.SHA256Digest;
import org.bouncycastle.crypto.engines.RSAEngine;
import org.bouncycastle.crypto.params.RSAKeyParameters;
import org.bouncycastle.crypto.signers.X931Signer;
import org.bouncycastle.crypto.engines.DSTU7624Engine;
import org.bouncycastle.crypto.engines.DSTU7624WrapEngine;
import org.bouncycastle.crypto.engines.GOST28147Engine;
import org.bouncycastle.crypto.macs.DSTU7624Mac;
import org.bouncycastle.crypto.macs.GOST28147Mac;
import org.bouncycastle.crypto.modes.CBCBlockCipher;
import org.bouncycastle.crypto.modes.CFBBlockCipher;
import org.bouncycastle.crypto.modes.KCTRBlockCipher;
import org.bouncycastle.crypto.modes.KXTSBlockCipher;
import org.bouncycastle.crypto.modes.OFBBlockCipher;
import org.bouncycastle.crypto.params.KeyParameter;
import org.bouncycastle.crypto.params.ParametersWithIV;
import org.bouncycastle.crypto.params.ParametersWithSBox;
import org.bouncycastle.crypto.params.ECDomainParameters;
import org.bouncycastle.asn1.x9.ECNamedCurveTable;
import org.bouncycastle.asn1.x9.X9ECParameters;
import org.bouncycastle.crypto.params.ECPrivateKeyParameters;
import org.bouncycastle.crypto.params.ECPublicKeyParameters;
import org.bouncycastle.crypto.params.ParametersWithRandom;
import org.bouncycastle.crypto.signers.DSTU4145Signer;
import org.bouncycastle.math.ec.ECCurve;
import org.bouncycastle.math.ec.ECPoint;
import org.bouncycastle.util.encoders.Hex;
import org.bouncycastle.crypto.Signer;
import org.bouncycastle.crypto.agreement.X25519Agreement;
import org.bouncycastle.crypto.agreement.X448Agreement;
import org.bouncycastle.crypto.params.Ed25519PrivateKeyParameters;
import org.bouncycastle.crypto.params.Ed25519PublicKeyParameters;
import org.bouncycastle.crypto.params.Ed448PrivateKeyParameters;
import org.bouncycastle.crypto.params.Ed448PublicKeyParameters;
import org.bouncycastle.crypto.params.X25519PrivateKeyParameters;
import org.bouncycastle.crypto.params.X25519PublicKeyParameters;
import org.bouncycastle.crypto.params.X448PrivateKeyParameters;
import org.bouncycastle.crypto.params.X448PublicKeyParameters;
import org.bouncycastle.crypto.signers.Ed25519ctxSigner;
import org.bouncycastle.crypto.signers.Ed25519phSigner;
import org.bouncycastle.crypto.signers.Ed448Signer;
import org.bouncycastle.crypto.signers.Ed448phSigner;
import org.bouncycastle.asn1.ASN1Encodable;
import org.bouncycastle.asn1.ASN1EncodableVector;
import org.bouncycastle.asn1.ASN1Encoding;
import org.bouncycastle.asn1.ASN1Integer;
import org.bouncycastle.asn1.ASN1OctetString;
import org.bouncycastle.asn1.DERBitString;
import org.bouncycastle.asn1.DERSequence;
import org.bouncycastle.asn1.pkcs.CertificationRequest;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.ua.DSTU4145PointEncoder;
import org.bouncycastle.asn1.ua.UAObjectIdentifiers;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.AlgorithmIdentifier;
import org.bouncycastle.asn1.x509.Certificate;
import org.bouncycastle.asn1.x509.SubjectPublicKeyInfo;
import org.bouncycastle.asn1.x509.Time;
import org.bouncycastle.asn1.x509.V3TBSCertificateGenerator;
import org.bouncycastle.crypto.digests.DSTU7564Digest;
import org.bouncycastle.crypto.digests.GOST3411Digest;
import org.bouncycastle.crypto.PBEParametersGenerator;
import org.bouncycastle.crypto.generators.PKCS12ParametersGenerator;
import org.bouncycastle.crypto.macs.HMac;
import org.bouncycastle.jcajce.provider.asymmetric.util.ECUtil;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

public final class BcOracle {
  private static byte[] field(String hex) {
    return hex.equals("-") ? new byte[0] : Hex.decode(hex);
  }

  private static String answer(byte[] out) {
    return out.length == 0 ? "-" : Hex.toHexString(out).toUpperCase();
  }

  // A block mode run over whole blocks (the stream modes take any length).
  private static byte[] runMode(BlockCipher mode, boolean enc, byte[] key, byte[] iv, byte[] data) throws Exception {
    BufferedBlockCipher cipher = new BufferedBlockCipher(mode);
    cipher.init(enc, iv.length == 0 ? new KeyParameter(key) : new ParametersWithIV(new KeyParameter(key), iv));
    byte[] out = new byte[cipher.getOutputSize(data.length)];
    int n = cipher.processBytes(data, 0, data.length, out, 0);
    n += cipher.doFinal(out, n);
    return java.util.Arrays.copyOf(out, n);
  }

  // GOST 28147-89 in CFB mode over any number of bytes (S-box: 128 cells, one
  // a byte, row 0 for the lowest nibble).
  private static byte[] gostCfb(boolean enc, byte[] sbox, byte[] key, byte[] iv, byte[] data, int off, int len) {
    CFBBlockCipher cfb = new CFBBlockCipher(new GOST28147Engine(), 64);
    cfb.init(enc, new ParametersWithIV(new ParametersWithSBox(new KeyParameter(key), sbox), iv));
    byte[] out = new byte[len];
    cfb.processBytes(data, off, len, out, 0);
    return out;
  }

  // The GOST 28147-89 MAC (imitovstavka), 4 bytes; no data gives zero.
  private static byte[] gostMac(byte[] sbox, byte[] key, byte[] data, int len) {
    byte[] out = new byte[4];
    if (len == 0) return out;
    GOST28147Mac mac = new GOST28147Mac();
    mac.init(new ParametersWithSBox(new KeyParameter(key), sbox));
    mac.update(data, 0, len);
    mac.doFinal(out, 0);
    return out;
  }

  // HMAC (RFC 2104) over a digest with the given block size.
  private static byte[] hmac(org.bouncycastle.crypto.Digest digest, int block, byte[] key, byte[] data) {
    if (key.length > block) key = digestOf(digest, key);
    byte[] inner = new byte[block], outer = new byte[block];
    for (int i = 0; i < block; ++i) {
      byte k = i < key.length ? key[i] : 0;
      inner[i] = (byte) (k ^ 0x36);
      outer[i] = (byte) (k ^ 0x5C);
    }
    digest.reset();
    digest.update(inner, 0, block);
    digest.update(data, 0, data.length);
    byte[] h = new byte[digest.getDigestSize()];
    digest.doFinal(h, 0);
    digest.update(outer, 0, block);
    digest.update(h, 0, h.length);
    digest.doFinal(h, 0);
    return h;
  }

  private static final byte[] GOST_WRAP_SECOND_IV = Hex.decode("4ADDA22C79E82105");

  private static void reverse(byte[] b) {
    for (int i = 0, j = b.length - 1; i < j; ++i, --j) {
      byte t = b[i];
      b[i] = b[j];
      b[j] = t;
    }
  }

  // The GOST 28147 key wrap of RFC 3217's structure, from Bouncy Castle's
  // GOST CFB and MAC: D || MAC(D) encrypted under the IV, the IV in front,
  // all bytes reversed, encrypted again under the fixed second IV.
  private static byte[] gostKeyWrap(boolean wrap, byte[] sbox, byte[] key, byte[] iv, byte[] data) {
    if (wrap) {
      byte[] c = java.util.Arrays.copyOf(data, data.length + 4);
      System.arraycopy(gostMac(sbox, key, data, data.length), 0, c, data.length, 4);
      byte[] t = new byte[c.length + 8];
      System.arraycopy(iv, 0, t, 0, 8);
      System.arraycopy(gostCfb(true, sbox, key, iv, c, 0, c.length), 0, t, 8, c.length);
      reverse(t);
      return gostCfb(true, sbox, key, GOST_WRAP_SECOND_IV, t, 0, t.length);
    }
    byte[] a = gostCfb(false, sbox, key, GOST_WRAP_SECOND_IV, data, 0, data.length);
    reverse(a);
    byte[] b = gostCfb(false, sbox, key, java.util.Arrays.copyOf(a, 8), a, 8, a.length - 8);
    int k = b.length - 4;
    if (!java.util.Arrays.equals(gostMac(sbox, key, b, k), java.util.Arrays.copyOfRange(b, k, k + 4)))
      throw new IllegalArgumentException("check value differs");
    return java.util.Arrays.copyOf(b, k);
  }

  // PKCS#12 PBE (GOST 28147 CFB, 256-bit key, 64-bit IV) or MAC (HMAC, 256-bit
  // key), the keys derived by PKCS12ParametersGenerator over GOST 34.311.
  private static byte[] gostPkcs12(boolean mac, boolean enc, byte[] sbox, byte[] password, byte[] salt, int iterations,
                                   byte[] data) throws Exception {
    PKCS12ParametersGenerator g = new PKCS12ParametersGenerator(new GOST3411Digest(sbox));
    g.init(PBEParametersGenerator.PKCS12PasswordToBytes(new String(password, "UTF-8").toCharArray()), salt,
           iterations);
    if (mac) {
      HMac hmac = new HMac(new GOST3411Digest(sbox));
      hmac.init(g.generateDerivedMacParameters(256));
      hmac.update(data, 0, data.length);
      byte[] out = new byte[hmac.getMacSize()];
      hmac.doFinal(out, 0);
      return out;
    }
    ParametersWithIV p = (ParametersWithIV) g.generateDerivedParameters(256, 64);
    return gostCfb(enc, sbox, ((KeyParameter) p.getParameters()).getKey(), p.getIV(), data, 0, data.length);
  }

  private static byte[] run(String[] f) throws Exception {
    String op = f[0];
    boolean enc = f[1].equals("enc");
    int blockBits = Integer.parseInt(f[2]);
    byte[] key = field(f[3]);
    byte[] iv = field(f[4]);
    byte[] data = field(f[5]);
    switch (op) {
      case "kalyna-ecb":
        return runMode(new DSTU7624Engine(blockBits), enc, key, iv, data);
      case "kalyna-cbc":
        return runMode(new CBCBlockCipher(new DSTU7624Engine(blockBits)), enc, key, iv, data);
      case "kalyna-cfb":
        return runMode(new CFBBlockCipher(new DSTU7624Engine(blockBits), blockBits), enc, key, iv, data);
      case "kalyna-ofb":
        return runMode(new OFBBlockCipher(new DSTU7624Engine(blockBits), blockBits), enc, key, iv, data);
      case "kalyna-ctr": {
        KCTRBlockCipher ctr = new KCTRBlockCipher(new DSTU7624Engine(blockBits));
        ctr.init(enc, new ParametersWithIV(new KeyParameter(key), iv));
        byte[] out = new byte[data.length];
        ctr.processBytes(data, 0, data.length, out, 0);
        return out;
      }
      case "kalyna-xts": {
        KXTSBlockCipher xts = new KXTSBlockCipher(new DSTU7624Engine(blockBits));
        xts.init(enc, new ParametersWithIV(new KeyParameter(key), iv));
        byte[] out = new byte[data.length];
        int n = xts.processBytes(data, 0, data.length, out, 0);
        n += xts.doFinal(out, n);
        return java.util.Arrays.copyOf(out, n);
      }
      case "kalyna-mac": {
        // iv carries the MAC length in bits as one hex byte count (e.g. "80" = 128).
        int macBits = iv.length == 0 ? blockBits : (iv[0] & 0xFF) * 8;
        DSTU7624Mac mac = new DSTU7624Mac(blockBits, macBits);
        mac.init(new KeyParameter(key));
        mac.update(data, 0, data.length);
        byte[] out = new byte[mac.getMacSize()];
        mac.doFinal(out, 0);
        return out;
      }
      case "kalyna-kw": {
        DSTU7624WrapEngine wrap = new DSTU7624WrapEngine(blockBits);
        wrap.init(enc, new KeyParameter(key));
        return enc ? wrap.wrap(data, 0, data.length) : wrap.unwrap(data, 0, data.length);
      }
      case "gost-ecb": {
        GOST28147Engine engine = new GOST28147Engine();
        engine.init(enc, new ParametersWithSBox(new KeyParameter(key), defaultDke()));
        byte[] out = new byte[data.length];
        for (int i = 0; i + 8 <= data.length; i += 8) engine.processBlock(data, i, out, i);
        return out;
      }
      case "gost3411-dke": {
        return digestOf(new GOST3411Digest(defaultDke()), data);
      }
      case "gost-keywrap":
        // key carries the 128 S-box cells, then the 32 key bytes.
        return gostKeyWrap(enc, java.util.Arrays.copyOf(key, 128), java.util.Arrays.copyOfRange(key, 128, 160), iv,
                           data);
      case "hmac-gost3411":
        return hmac(new GOST3411Digest(defaultDke()), blockBits / 8, key, data);
      case "hmac-dstu7564-256":
      case "hmac-dstu7564-384":
      case "hmac-dstu7564-512":
        return hmac(new DSTU7564Digest(Integer.parseInt(op.substring(op.length() - 3))), blockBits / 8, key, data);
      case "p12-key":
        return Pkcs12Reader.privateKey(new String(key, "UTF-8").toCharArray(), data);
      case "gost-p12-pbe":
      case "gost-p12-mac":
        return gostPkcs12(op.endsWith("mac"), enc, java.util.Arrays.copyOf(key, 128),
                          java.util.Arrays.copyOfRange(key, 128, key.length), iv, blockBits, data);
      default:
        throw new IllegalArgumentException("unknown operation " + op);
    }
  }

  private static BigInteger num(String hex) {
    return new BigInteger(hex, 16);
  }

  // The curve and base point of fields 1 to 9 of a DSTU 4145 request.
  private static ECDomainParameters dstuDomain(String[] f) {
    int m = Integer.parseInt(f[1]), k1 = Integer.parseInt(f[2]), k2 = Integer.parseInt(f[3]);
    int k3 = Integer.parseInt(f[4]);
    BigInteger n = num(f[7]), h = num(f[8]);
    ECCurve curve = k2 == 0 ? new ECCurve.F2m(m, k1, num(f[5]), num(f[6]), n, h)
                            : new ECCurve.F2m(m, k1, k2, k3, num(f[5]), num(f[6]), n, h);
    ECPoint g = curve.validatePoint(num(f[9]), num(f[10]));
    return new ECDomainParameters(curve, g, n, h);
  }

  private static String runDstu(String[] f) {
    ECDomainParameters domain = dstuDomain(f);
    DSTU4145Signer signer = new DSTU4145Signer();
    if (f[0].equals("dstu-sign")) {
      if (f.length != 13) throw new IllegalArgumentException("thirteen fields expected");
      signer.init(true, new ParametersWithRandom(new ECPrivateKeyParameters(num(f[11]), domain), new SecureRandom()));
      BigInteger[] rs = signer.generateSignature(field(f[12]));
      return rs[0].toString(16).toUpperCase() + " " + rs[1].toString(16).toUpperCase();
    }
    if (f.length != 16) throw new IllegalArgumentException("sixteen fields expected");
    ECPoint q = domain.getCurve().validatePoint(num(f[11]), num(f[12]));
    signer.init(false, new ECPublicKeyParameters(q, domain));
    return signer.verifySignature(field(f[13]), num(f[14]), num(f[15])) ? "01" : "00";
  }

  private static String runX931(String[] f) throws Exception {
    X931Signer signer = new X931Signer(new RSAEngine(), new SHA256Digest());
    byte[] message = field(f[3]);
    if (f[0].equals("x931-sign")) {
      if (f.length != 4) throw new IllegalArgumentException("four fields expected");
      signer.init(true, new RSAKeyParameters(true, num(f[1]), num(f[2])));
      signer.update(message, 0, message.length);
      return answer(signer.generateSignature());
    }
    if (f.length != 5) throw new IllegalArgumentException("five fields expected");
    signer.init(false, new RSAKeyParameters(false, num(f[1]), num(f[2])));
    signer.update(message, 0, message.length);
    return signer.verifySignature(field(f[4])) ? "01" : "00";
  }

  private static ECPublicKeyParameters publicKey(ECDomainParameters domain, String x, String y) {
    return new ECPublicKeyParameters(domain.getCurve().validatePoint(num(x), num(y)), domain);
  }

  private static String runAgreement(String[] f) {
    ECDomainParameters domain = DSTU4145NamedCurves.getByOID(
        new ASN1ObjectIdentifier("1.2.804.2.1.1.1.1.3.1.1.2." + Integer.parseInt(f[1])));
    BigInteger z;
    if (f[0].equals("ecdh-named")) {
      if (f.length != 6) throw new IllegalArgumentException("six fields expected");
      BasicAgreement a = f[2].equals("cofactor") ? new ECDHCBasicAgreement() : new ECDHBasicAgreement();
      a.init(new ECPrivateKeyParameters(num(f[3]), domain));
      z = a.calculateAgreement(publicKey(domain, f[4], f[5]));
    } else {
      if (f.length != 10) throw new IllegalArgumentException("ten fields expected");
      ECMQVBasicAgreement a = new ECMQVBasicAgreement();
      a.init(new MQVPrivateParameters(new ECPrivateKeyParameters(num(f[2]), domain),
          new ECPrivateKeyParameters(num(f[3]), domain), publicKey(domain, f[4], f[5])));
      z = a.calculateAgreement(new MQVPublicParameters(publicKey(domain, f[6], f[7]), publicKey(domain, f[8], f[9])));
    }
    return z.toString(16).toUpperCase();
  }

  // ECMQVBasicAgreement on a curve of ECNamedCurveTable.
  private static String runCurveMqv(String[] f) {
    if (f.length != 10) throw new IllegalArgumentException("ten fields expected");
    X9ECParameters x9 = ECNamedCurveTable.getByName(f[1]);
    ECDomainParameters domain = new ECDomainParameters(x9.getCurve(), x9.getG(), x9.getN(), x9.getH());
    ECMQVBasicAgreement a = new ECMQVBasicAgreement();
    a.init(new MQVPrivateParameters(new ECPrivateKeyParameters(num(f[2]), domain),
        new ECPrivateKeyParameters(num(f[3]), domain), publicKey(domain, f[4], f[5])));
    return hex(a.calculateAgreement(new MQVPublicParameters(publicKey(domain, f[6], f[7]),
        publicKey(domain, f[8], f[9]))));
  }

  private static ECDomainParameters namedDomain(String index) {
    return DSTU4145NamedCurves.getByOID(new ASN1ObjectIdentifier("1.2.804.2.1.1.1.1.3.1.1.2." + Integer.parseInt(index)));
  }

  private static String hex(BigInteger v) {
    return v.toString(16).toUpperCase();
  }

  private static String runCurve(String[] f) throws Exception {
    ECDomainParameters d = namedDomain(f[1]);
    if (f[0].equals("dstu-curve")) {
      ECCurve.F2m c = (ECCurve.F2m) d.getCurve();
      ECPoint g = d.getG().normalize();
      return c.getM() + " " + c.getK1() + " " + c.getK2() + " " + c.getK3() + " " + hex(c.getA().toBigInteger()) + " "
          + hex(c.getB().toBigInteger()) + " " + hex(d.getN()) + " " + hex(d.getH()) + " "
          + hex(g.getAffineXCoord().toBigInteger()) + " " + hex(g.getAffineYCoord().toBigInteger());
    }
    if (f[0].equals("dstu-point-encode"))
      return answer(DSTU4145PointEncoder.encodePoint(d.getCurve().validatePoint(num(f[2]), num(f[3]))));
    ECPoint p = DSTU4145PointEncoder.decodePoint(d.getCurve(), field(f[2])).normalize();
    return hex(p.getAffineXCoord().toBigInteger()) + " " + hex(p.getAffineYCoord().toBigInteger());
  }

  // The signed part, signature algorithm, signature and key of a certificate or request.
  private static String runSigned(String[] f) throws Exception {
    byte[] der = field(f[1]);
    byte[] tbs;
    AlgorithmIdentifier alg;
    byte[] sig;
    SubjectPublicKeyInfo spki;
    try {
      Certificate c = Certificate.getInstance(der);
      tbs = c.getTBSCertificate().getEncoded(ASN1Encoding.DER);
      alg = c.getSignatureAlgorithm();
      sig = c.getSignature().getOctets();
      spki = c.getSubjectPublicKeyInfo();
    } catch (IllegalArgumentException e) {
      CertificationRequest r = CertificationRequest.getInstance(der);
      tbs = r.getCertificationRequestInfo().getEncoded(ASN1Encoding.DER);
      alg = r.getSignatureAlgorithm();
      sig = r.getSignature().getOctets();
      spki = r.getCertificationRequestInfo().getSubjectPublicKeyInfo();
    }
    java.security.PublicKey key = java.security.KeyFactory.getInstance("DSTU4145", "BC")
        .generatePublic(new java.security.spec.X509EncodedKeySpec(spki.getEncoded(ASN1Encoding.DER)));
    String oid = alg.getAlgorithm().getId();
    boolean le = oid.equals(UAObjectIdentifiers.dstu4145le.getId());
    boolean be = oid.equals(UAObjectIdentifiers.dstu4145be.getId());
    byte[] rs = octetContent(sig);
    if ((le || be) && rs != null) {
      java.security.Signature s = java.security.Signature.getInstance(oid, "BC");
      s.initVerify(key);
      s.update(tbs);
      return s.verify(sig) ? "01" : "00";
    }
    // The bare form, or a DSTU 7564 identifier: the hash and DSTU4145Signer.
    org.bouncycastle.crypto.Digest digest;
    if (le || be) {
      digest = new GOST3411Digest(expandSbox(
          ((org.bouncycastle.jcajce.provider.asymmetric.dstu.BCDSTU4145PublicKey) key).getSbox()));
    } else {
      int bits = oid.equals("1.2.804.2.1.1.1.1.3.6.1.1") ? 256 : oid.equals("1.2.804.2.1.1.1.1.3.6.2.1") ? 384
               : oid.equals("1.2.804.2.1.1.1.1.3.6.3.1") ? 512 : 0;
      if (bits == 0) throw new IllegalArgumentException("signature algorithm " + oid);
      digest = new DSTU7564Digest(bits);
    }
    return verifyBare(key, digestOf(digest, tbs), rs == null ? sig.clone() : rs, be) ? "01" : "00";
  }

  private static byte[] digestOf(org.bouncycastle.crypto.Digest digest, byte[] data) {
    digest.update(data, 0, data.length);
    byte[] hash = new byte[digest.getDigestSize()];
    digest.doFinal(hash, 0);
    return hash;
  }

  // DSTU4145Signer over the bare signature bytes: little-endian r || s, or
  // big-endian s || r when be.
  private static boolean verifyBare(java.security.PublicKey key, byte[] hash, byte[] rs, boolean be) throws Exception {
    if (!be) reverse(rs);  // little-endian r || s becomes big-endian s || r
    int half = rs.length / 2;
    BigInteger sv = new BigInteger(1, java.util.Arrays.copyOfRange(rs, 0, half));
    BigInteger rv = new BigInteger(1, java.util.Arrays.copyOfRange(rs, half, rs.length));
    DSTU4145Signer signer = new DSTU4145Signer();
    signer.init(false, ECUtil.generatePublicKeyParameter(key));
    return signer.verifySignature(hash, rv, sv);
  }

  // Hashes or checks with a certificate's DSTU 4145 key (cert-gost3411, cert-dstu-verify).
  private static String runCertKey(String[] f) throws Exception {
    SubjectPublicKeyInfo spki = Certificate.getInstance(field(f[1])).getSubjectPublicKeyInfo();
    java.security.PublicKey key = java.security.KeyFactory.getInstance("DSTU4145", "BC")
        .generatePublic(new java.security.spec.X509EncodedKeySpec(spki.getEncoded(ASN1Encoding.DER)));
    if (f[0].equals("cert-gost3411")) {
      if (f.length != 3) throw new IllegalArgumentException("three fields expected");
      return answer(digestOf(new GOST3411Digest(expandSbox(
          ((org.bouncycastle.jcajce.provider.asymmetric.dstu.BCDSTU4145PublicKey) key).getSbox())), field(f[2])));
    }
    if (f.length != 4) throw new IllegalArgumentException("four fields expected");
    return verifyBare(key, field(f[2]), field(f[3]), false) ? "01" : "00";
  }

  // The content of a DER OCTET STRING that is the whole input, else null.
  private static byte[] octetContent(byte[] der) {
    try {
      org.bouncycastle.asn1.ASN1Primitive p = org.bouncycastle.asn1.ASN1Primitive.fromByteArray(der);
      if (p instanceof ASN1OctetString && java.util.Arrays.equals(p.getEncoded(ASN1Encoding.DER), der))
        return ((ASN1OctetString) p).getOctets();
    } catch (Exception e) {
      // not DER
    }
    return null;
  }

  private static byte[] defaultDke() {
    return expandSbox(org.bouncycastle.asn1.ua.DSTU4145Params.getDefaultDKE());
  }

  // 64 packed S-box bytes as the 128 cells GOST3411Digest takes.
  private static byte[] expandSbox(byte[] packed) {
    byte[] cells = new byte[128];
    for (int i = 0; i < packed.length; ++i) {
      cells[i * 2] = (byte) ((packed[i] >> 4) & 0xF);
      cells[i * 2 + 1] = (byte) (packed[i] & 0xF);
    }
    return cells;
  }

  private static String runCertMake(String[] f) throws Exception {
    java.security.KeyPairGenerator g = java.security.KeyPairGenerator.getInstance("DSTU4145", "BC");
    g.initialize(new java.security.spec.ECGenParameterSpec("1.2.804.2.1.1.1.1.3.1.1.2." + Integer.parseInt(f[1])),
                 new SecureRandom());
    java.security.KeyPair pair = g.generateKeyPair();
    AlgorithmIdentifier alg = new AlgorithmIdentifier(UAObjectIdentifiers.dstu4145le);
    X500Name name = new X500Name("CN=Bouncy Castle DSTU 4145");
    V3TBSCertificateGenerator tbs = new V3TBSCertificateGenerator();
    tbs.setSerialNumber(new ASN1Integer(1));
    tbs.setSignature(alg);
    tbs.setIssuer(name);
    tbs.setSubject(name);
    long now = System.currentTimeMillis();
    tbs.setStartDate(new Time(new java.util.Date(now - 3600000L)));
    tbs.setEndDate(new Time(new java.util.Date(now + 86400000L * 30)));
    tbs.setSubjectPublicKeyInfo(SubjectPublicKeyInfo.getInstance(pair.getPublic().getEncoded()));
    byte[] body = tbs.generateTBSCertificate().getEncoded(ASN1Encoding.DER);
    java.security.Signature s = java.security.Signature.getInstance("GOST3411WITHDSTU4145LE", "BC");
    s.initSign(pair.getPrivate());
    s.update(body);
    ASN1EncodableVector v = new ASN1EncodableVector();
    v.add(tbs.generateTBSCertificate());
    v.add(alg);
    v.add(new DERBitString(s.sign()));
    return answer(new DERSequence(v).getEncoded(ASN1Encoding.DER));
  }

  private static Signer eddsaSigner(String kind, byte[] context) {
    switch (kind) {
      case "ed25519ctx": return new Ed25519ctxSigner(context);
      case "ed25519ph": return new Ed25519phSigner(context);
      case "ed448": return new Ed448Signer(context);
      case "ed448ph": return new Ed448phSigner(context);
      default: throw new IllegalArgumentException(kind);
    }
  }

  private static String runEdDSA(String[] f) throws Exception {
    boolean sign = f[0].equals("eddsa-sign");
    if (f.length != (sign ? 5 : 6)) throw new IllegalArgumentException("eddsa fields");
    boolean ed448 = f[1].startsWith("ed448");
    Signer signer = eddsaSigner(f[1], field(f[3]));
    byte[] key = field(f[2]);
    byte[] message = field(f[4]);
    if (sign) {
      signer.init(true, ed448 ? new Ed448PrivateKeyParameters(key, 0) : new Ed25519PrivateKeyParameters(key, 0));
    } else {
      signer.init(false, ed448 ? new Ed448PublicKeyParameters(key, 0) : new Ed25519PublicKeyParameters(key, 0));
    }
    signer.update(message, 0, message.length);
    if (sign) return answer(signer.generateSignature());
    return signer.verifySignature(field(f[5])) ? "01" : "00";
  }

  private static String runX(String[] f) {
    if (f.length != 3) throw new IllegalArgumentException("x25519/x448 fields");
    byte[] scalar = field(f[1]), u = field(f[2]);
    if (f[0].equals("x25519")) {
      X25519Agreement a = new X25519Agreement();
      a.init(new X25519PrivateKeyParameters(scalar, 0));
      byte[] out = new byte[a.getAgreementSize()];
      a.calculateAgreement(new X25519PublicKeyParameters(u, 0), out, 0);
      return answer(out);
    }
    X448Agreement a = new X448Agreement();
    a.init(new X448PrivateKeyParameters(scalar, 0));
    byte[] out = new byte[a.getAgreementSize()];
    a.calculateAgreement(new X448PublicKeyParameters(u, 0), out, 0);
    return answer(out);
  }

  // Reads a PKCS#12 file with Bouncy Castle's ASN.1 classes and primitives
  // (its key store finds no key size for Kalyna in PBES2 and refuses).
  static final class Pkcs12Reader {
    private static org.bouncycastle.crypto.Digest digestFor(ASN1ObjectIdentifier oid) {
      if (oid.equals(org.bouncycastle.asn1.oiw.OIWObjectIdentifiers.idSHA1)
          || oid.equals(org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers.id_hmacWithSHA1))
        return new org.bouncycastle.crypto.digests.SHA1Digest();
      if (oid.equals(org.bouncycastle.asn1.nist.NISTObjectIdentifiers.id_sha256)
          || oid.equals(org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers.id_hmacWithSHA256))
        return new SHA256Digest();
      if (oid.equals(org.bouncycastle.asn1.nist.NISTObjectIdentifiers.id_sha512)
          || oid.equals(org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers.id_hmacWithSHA512))
        return new org.bouncycastle.crypto.digests.SHA512Digest();
      throw new IllegalArgumentException("digest " + oid);
    }

    private static void checkMac(char[] password, org.bouncycastle.asn1.pkcs.Pfx pfx, byte[] content) {
      org.bouncycastle.asn1.pkcs.MacData mac = pfx.getMacData();
      if (mac == null) throw new IllegalArgumentException("no MAC");
      org.bouncycastle.crypto.Digest digest = digestFor(mac.getMac().getAlgorithmId().getAlgorithm());
      PKCS12ParametersGenerator g = new PKCS12ParametersGenerator(digest);
      g.init(PBEParametersGenerator.PKCS12PasswordToBytes(password), mac.getSalt(), mac.getIterationCount().intValue());
      HMac hmac = new HMac(digestFor(mac.getMac().getAlgorithmId().getAlgorithm()));
      hmac.init(g.generateDerivedMacParameters(digest.getDigestSize() * 8));
      hmac.update(content, 0, content.length);
      byte[] out = new byte[hmac.getMacSize()];
      hmac.doFinal(out, 0);
      if (!java.util.Arrays.equals(out, mac.getMac().getDigest())) throw new IllegalArgumentException("MAC differs");
    }

    // PBES2 with PBKDF2 and a Kalyna-128 cipher.
    private static byte[] decrypt(char[] password, AlgorithmIdentifier algorithm, byte[] data) throws Exception {
      org.bouncycastle.asn1.pkcs.PBES2Parameters pbes2 =
          org.bouncycastle.asn1.pkcs.PBES2Parameters.getInstance(algorithm.getParameters());
      org.bouncycastle.asn1.pkcs.PBKDF2Params kdf =
          org.bouncycastle.asn1.pkcs.PBKDF2Params.getInstance(pbes2.getKeyDerivationFunc().getParameters());
      org.bouncycastle.crypto.generators.PKCS5S2ParametersGenerator g =
          new org.bouncycastle.crypto.generators.PKCS5S2ParametersGenerator(digestFor(kdf.getPrf().getAlgorithm()));
      g.init(PBEParametersGenerator.PKCS5PasswordToUTF8Bytes(password), kdf.getSalt(), kdf.getIterationCount().intValue());
      byte[] key = ((KeyParameter) g.generateDerivedParameters(128)).getKey();
      org.bouncycastle.asn1.pkcs.EncryptionScheme scheme = pbes2.getEncryptionScheme();
      ASN1Encodable ivField = scheme.getParameters();
      if (ivField instanceof org.bouncycastle.asn1.ASN1Sequence)
        ivField = ((org.bouncycastle.asn1.ASN1Sequence) ivField).getObjectAt(0);
      byte[] iv = ASN1OctetString.getInstance(ivField).getOctets();
      ASN1ObjectIdentifier oid = scheme.getAlgorithm();
      ParametersWithIV withIv = new ParametersWithIV(new KeyParameter(key), iv);
      if (oid.equals(UAObjectIdentifiers.dstu7624cbc_128) || oid.equals(UAObjectIdentifiers.dstu7624ecb_128)) {
        BlockCipher engine = new DSTU7624Engine(128);
        org.bouncycastle.crypto.paddings.PaddedBufferedBlockCipher c =
            new org.bouncycastle.crypto.paddings.PaddedBufferedBlockCipher(
                oid.equals(UAObjectIdentifiers.dstu7624ecb_128) ? engine : new CBCBlockCipher(engine));
        c.init(false, oid.equals(UAObjectIdentifiers.dstu7624ecb_128) ? new KeyParameter(key) : withIv);
        byte[] out = new byte[c.getOutputSize(data.length)];
        int n = c.processBytes(data, 0, data.length, out, 0);
        n += c.doFinal(out, n);
        return java.util.Arrays.copyOf(out, n);
      }
      org.bouncycastle.crypto.StreamCipher stream;
      if (oid.equals(UAObjectIdentifiers.dstu7624cfb_128))
        stream = new CFBBlockCipher(new DSTU7624Engine(128), 128);
      else if (oid.equals(UAObjectIdentifiers.dstu7624ofb_128))
        stream = new OFBBlockCipher(new DSTU7624Engine(128), 128);
      else if (oid.equals(UAObjectIdentifiers.dstu7624ctr_128))
        stream = new KCTRBlockCipher(new DSTU7624Engine(128));
      else
        throw new IllegalArgumentException("cipher " + oid);
      stream.init(false, withIv);
      byte[] out = new byte[data.length];
      stream.processBytes(data, 0, data.length, out, 0);
      return out;
    }

    static byte[] privateKey(char[] password, byte[] der) throws Exception {
      org.bouncycastle.asn1.pkcs.Pfx pfx = org.bouncycastle.asn1.pkcs.Pfx.getInstance(der);
      byte[] content = ASN1OctetString.getInstance(pfx.getAuthSafe().getContent()).getOctets();
      checkMac(password, pfx, content);
      byte[] key = null;
      for (org.bouncycastle.asn1.pkcs.ContentInfo info :
           org.bouncycastle.asn1.pkcs.AuthenticatedSafe.getInstance(content).getContentInfo()) {
        byte[] bags;
        if (info.getContentType().equals(org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers.encryptedData)) {
          org.bouncycastle.asn1.pkcs.EncryptedData data =
              org.bouncycastle.asn1.pkcs.EncryptedData.getInstance(info.getContent());
          bags = decrypt(password, data.getEncryptionAlgorithm(), data.getContent().getOctets());
        } else {
          bags = ASN1OctetString.getInstance(info.getContent()).getOctets();
        }
        for (ASN1Encodable item : org.bouncycastle.asn1.ASN1Sequence.getInstance(bags)) {
          org.bouncycastle.asn1.pkcs.SafeBag bag = org.bouncycastle.asn1.pkcs.SafeBag.getInstance(item);
          if (!bag.getBagId().equals(org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers.pkcs8ShroudedKeyBag)) continue;
          org.bouncycastle.asn1.pkcs.EncryptedPrivateKeyInfo shrouded =
              org.bouncycastle.asn1.pkcs.EncryptedPrivateKeyInfo.getInstance(bag.getBagValue());
          key = org.bouncycastle.asn1.pkcs.PrivateKeyInfo
                    .getInstance(decrypt(password, shrouded.getEncryptionAlgorithm(), shrouded.getEncryptedData()))
                    .getEncoded(ASN1Encoding.DER);
        }
      }
      if (key == null) throw new IllegalArgumentException("no key bag");
      return key;
    }
  }

  // One signer named by issuer and serial number, with the signed attributes
  // content type and message digest (SHA-256), and its certificate. The
  // signature algorithm identifier of an RSASSA-PSS signature carries the
  // parameters the signature object reports.
  private static String runCmsSign(String[] f) throws Exception {
    if (f.length != 6) throw new IllegalArgumentException("six fields expected");
    String alg = f[1];
    boolean attached = f[2].equals("attached");
    byte[] data = field(f[5]);
    Certificate cert = Certificate.getInstance(field(f[4]));
    boolean ec = alg.endsWith("ECDSA");
    java.security.PrivateKey key = java.security.KeyFactory.getInstance(ec ? "EC" : "RSA", "BC")
        .generatePrivate(new java.security.spec.PKCS8EncodedKeySpec(field(f[3])));
    AlgorithmIdentifier digestAlg = new AlgorithmIdentifier(org.bouncycastle.asn1.nist.NISTObjectIdentifiers.id_sha256);
    byte[] digest = java.security.MessageDigest.getInstance("SHA-256", "BC").digest(data);
    ASN1EncodableVector attrs = new ASN1EncodableVector();
    attrs.add(new org.bouncycastle.asn1.pkcs.Attribute(PKCSObjectIdentifiers.pkcs_9_at_contentType,
        new org.bouncycastle.asn1.DERSet(PKCSObjectIdentifiers.data)));
    attrs.add(new org.bouncycastle.asn1.pkcs.Attribute(PKCSObjectIdentifiers.pkcs_9_at_messageDigest,
        new org.bouncycastle.asn1.DERSet(new org.bouncycastle.asn1.DEROctetString(digest))));
    org.bouncycastle.asn1.DERSet signedAttrs = new org.bouncycastle.asn1.DERSet(attrs);
    java.security.Signature signature = java.security.Signature.getInstance(alg, "BC");
    signature.initSign(key);
    signature.update(signedAttrs.getEncoded(ASN1Encoding.DER));
    byte[] value = signature.sign();
    java.security.AlgorithmParameters params = signature.getParameters();
    AlgorithmIdentifier signatureAlg;
    if (params != null) {
      signatureAlg = new AlgorithmIdentifier(PKCSObjectIdentifiers.id_RSASSA_PSS,
          org.bouncycastle.asn1.ASN1Primitive.fromByteArray(params.getEncoded()));
    } else if (ec) {
      signatureAlg = new AlgorithmIdentifier(org.bouncycastle.asn1.x9.X9ObjectIdentifiers.ecdsa_with_SHA256);
    } else {
      signatureAlg = new AlgorithmIdentifier(PKCSObjectIdentifiers.rsaEncryption, org.bouncycastle.asn1.DERNull.INSTANCE);
    }
    org.bouncycastle.asn1.pkcs.SignerInfo signer = new org.bouncycastle.asn1.pkcs.SignerInfo(new ASN1Integer(1),
        new org.bouncycastle.asn1.pkcs.IssuerAndSerialNumber(cert.getIssuer(), cert.getSerialNumber().getValue()),
        digestAlg, signedAttrs, signatureAlg, new org.bouncycastle.asn1.DEROctetString(value), null);
    org.bouncycastle.asn1.pkcs.SignedData signed = new org.bouncycastle.asn1.pkcs.SignedData(new ASN1Integer(1),
        new org.bouncycastle.asn1.DERSet(digestAlg),
        new org.bouncycastle.asn1.pkcs.ContentInfo(PKCSObjectIdentifiers.data,
            attached ? new org.bouncycastle.asn1.DEROctetString(data) : null),
        new org.bouncycastle.asn1.DERSet(cert), null, new org.bouncycastle.asn1.DERSet(signer));
    return answer(new org.bouncycastle.asn1.pkcs.ContentInfo(PKCSObjectIdentifiers.signedData, signed)
        .getEncoded(ASN1Encoding.DER));
  }

  public static void main(String[] args) throws Exception {
    java.security.Security.addProvider(new BouncyCastleProvider());
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, "US-ASCII"));
    StringBuilder out = new StringBuilder();
    String line;
    while ((line = in.readLine()) != null) {
      line = line.trim();
      if (line.isEmpty()) continue;
      String[] f = line.split("\\s+");
      try {
        if (f[0].equals("dstu-curve") || f[0].startsWith("dstu-point-")) {
          out.append(runCurve(f));
        } else if (f[0].equals("dstu-signed-verify")) {
          out.append(runSigned(f));
        } else if (f[0].startsWith("cert-")) {
          out.append(runCertKey(f));
        } else if (f[0].equals("dstu-cert-make")) {
          out.append(runCertMake(f));
        } else if (f[0].startsWith("dstu-")) {
          out.append(runDstu(f));
        } else if (f[0].startsWith("x931-")) {
          out.append(runX931(f));
        } else if (f[0].startsWith("eddsa-")) {
          out.append(runEdDSA(f));
        } else if (f[0].equals("x25519") || f[0].equals("x448")) {
          out.append(runX(f));
        } else if (f[0].equals("ecmqv-curve")) {
          out.append(runCurveMqv(f));
        } else if (f[0].equals("cms-sign")) {
          out.append(runCmsSign(f));
        } else if (f[0].endsWith("-named")) {
          out.append(runAgreement(f));
        } else {
          if (f.length != 6) throw new IllegalArgumentException("six fields expected");
          out.append(answer(run(f)));
        }
      } catch (Exception e) {
        out.append("error ").append(e.getClass().getSimpleName());
      }
      out.append('\n');
    }
    System.out.print(out);
    System.out.flush();
  }
}
