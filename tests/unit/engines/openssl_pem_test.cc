#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>

#include "tests/unit/engines/engine_fixture.h"

namespace {

class OpenSslPem : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(open(ENGINE_OPENSSL, KEY_KIND_SECRET, test_rsa_key(1024).record, secret_), 0);
    ASSERT_EQ(open(ENGINE_OPENSSL, KEY_KIND_PUBLIC, test_rsa_key(1024).record, public_), 0);
  }

  // The keys are closed while the engine is still registered.
  void TearDown() override {
    core_close_key(secret_.get());
    core_close_key(public_.get());
    EngineTest::TearDown();
  }

  static int export_pem(KeyHandle* key, const char* passphrase, char* out, int size) {
    return core_ctrl(ENGINE_OPENSSL, CTRL_EXPORT_PEM, key, passphrase, out, size);
  }
  static int import_pem(KeyHandle* key, const char* passphrase, const std::string& pem, int length = -1) {
    return core_ctrl(ENGINE_OPENSSL, CTRL_IMPORT_PEM, key, passphrase, pem.c_str(), length);
  }
  static std::string exported(KeyHandle* key, const char* passphrase) {
    char out[4096];
    EXPECT_EQ(export_pem(key, passphrase, out, sizeof out), 0);
    return out;
  }
  // A fresh secret or public handle of this engine to import into.
  static KeyHandle* blank(OpenKey& key, uint16_t kind) {
    key->engine_id = ENGINE_OPENSSL;
    key->kind = kind;
    return key.get();
  }
  static Bytes modulus_of(KeyHandle* key) {
    KeyCertRecord record{};
    auto& e = g_engine_table[ENGINE_OPENSSL];
    EXPECT_EQ(key->kind == KEY_KIND_SECRET ? e.export_secret_key(&record, key) : e.export_public_key(&record, key), 0);
    return Bytes(record.n, record.n + sizeof record.n);
  }

  OpenKey secret_, public_;
};

TEST_F(OpenSslPem, SecretKeyRoundTripsWithAndWithoutPassphrase) {
  const std::string plain = exported(secret_.get(), "");
  EXPECT_EQ(plain.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(plain.find("ENCRYPTED"), std::string::npos);
  const std::string locked = exported(secret_.get(), "secret words");
  EXPECT_NE(locked.find("DEK-Info: DES-EDE3-CBC"), std::string::npos);

  OpenKey a, b, c, d;
  EXPECT_EQ(import_pem(blank(a, KEY_KIND_SECRET), nullptr, plain), 0);
  EXPECT_EQ(modulus_of(a.get()), modulus_of(secret_.get()));
  EXPECT_EQ(import_pem(blank(b, KEY_KIND_SECRET), "secret words", locked, static_cast<int>(locked.size())), 0);
  EXPECT_EQ(modulus_of(b.get()), modulus_of(secret_.get()));
  // No passphrase for an encrypted key: refused, never prompted for.
  EXPECT_EQ(import_pem(blank(c, KEY_KIND_SECRET), "", locked), CORE_E_INVALID_KEY);
  EXPECT_EQ(import_pem(blank(d, KEY_KIND_SECRET), "other words", locked), CORE_E_INVALID_KEY);
  EXPECT_EQ(d->engine_data, nullptr);
}

TEST_F(OpenSslPem, ExportNeedsRoomForTheTerminatingNul) {
  const std::string text = exported(public_.get(), nullptr);
  EXPECT_EQ(text.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  std::string out(text.size() + 1, 'x');
  EXPECT_EQ(export_pem(public_.get(), nullptr, out.data(), static_cast<int>(text.size())), CORE_E_NOMEM);
  EXPECT_EQ(export_pem(public_.get(), nullptr, out.data(), static_cast<int>(text.size() + 1)), 0);
  EXPECT_EQ(std::string(out.c_str()), text);
}

TEST_F(OpenSslPem, PublicKeysImportOnlyInTheRsaPublicKeyForm) {
  OpenKey exported_back, pkcs1;
  EXPECT_EQ(import_pem(blank(exported_back, KEY_KIND_PUBLIC), nullptr, exported(public_.get(), nullptr)),
            CORE_E_INVALID_KEY);

  BIO* bio = BIO_new(BIO_s_mem());
  ASSERT_EQ(PEM_write_bio_RSAPublicKey(bio, test_rsa_key(1024).rsa.get()), 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  const std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  ASSERT_EQ(import_pem(blank(pkcs1, KEY_KIND_PUBLIC), nullptr, text), 0);
  EXPECT_EQ(modulus_of(pkcs1.get()), modulus_of(public_.get()));
}

TEST_F(OpenSslPem, RefusesHandlesAndBuffersItCannotUse) {
  char out[4096];
  KeyHandle builtin_handle = secret_.handle;
  builtin_handle.engine_id = ENGINE_BUILTIN;
  KeyHandle no_key{};
  no_key.engine_id = ENGINE_OPENSSL;
  no_key.kind = KEY_KIND_SECRET;
  struct Case {
    const char* name;
    KeyHandle* key;
    char* out;
    int size;
  } cases[] = {
      {"no handle", nullptr, out, 4096},
      {"other engine", &builtin_handle, out, 4096},
      {"no key", &no_key, out, 4096},
      {"no buffer", secret_.get(), nullptr, 4096},
      {"zero size", secret_.get(), out, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(export_pem(c.key, nullptr, c.out, c.size), CORE_E_INVALID_KEY) << c.name;

  const std::string text = exported(secret_.get(), nullptr);
  EXPECT_EQ(import_pem(nullptr, nullptr, text), CORE_E_INVALID_KEY);
  EXPECT_EQ(import_pem(&builtin_handle, nullptr, text), CORE_E_INVALID_KEY);
  EXPECT_EQ(core_ctrl(ENGINE_OPENSSL, CTRL_IMPORT_PEM, &no_key, nullptr, static_cast<const char*>(nullptr), 0),
            CORE_E_INVALID_KEY);
  EXPECT_EQ(import_pem(&no_key, nullptr, "-----BEGIN RSA PRIVATE KEY-----\nnonsense\n"), CORE_E_INVALID_KEY);
}

// PEM can bring in keys larger than the 2048 bits the key certificate records
// hold: they are refused where they would overflow a record or a buffer.
TEST_F(OpenSslPem, KeysLargerThanTheRecordsAreRefusedOnExport) {
  RsaPtr big = generate_test_rsa(2056);
  BIO* bio = BIO_new(BIO_s_mem());
  ASSERT_EQ(PEM_write_bio_RSAPrivateKey(bio, big.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  const std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);

  OpenKey key;
  ASSERT_EQ(import_pem(blank(key, KEY_KIND_SECRET), nullptr, text), 0);
  EXPECT_EQ(core_ctrl(ENGINE_OPENSSL, CTRL_KEY_BITS, key.get()), 2056);
  KeyCertRecord record{};
  EXPECT_EQ(g_engine_table[ENGINE_OPENSSL].export_secret_key(&record, key.get()), CORE_E_KEYLEN);
  const Bytes input = md5_digest_info();
  Bytes out(257);
  EXPECT_EQ(g_engine_table[ENGINE_OPENSSL].sign_digest(input.data(), 34, out.data(), 256, key.get()), CORE_E_KEYLEN);
  EXPECT_EQ(g_engine_table[ENGINE_OPENSSL].sign_digest(input.data(), 34, out.data(), 257, key.get()), 0);
}

}  // namespace
