#include "platform/http/CertificateAuthorities.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/system/Errors.h"

namespace platform::http {

namespace {

// libcurl's own choice of the system's authorities: a bundle file and a directory with a link
// per authority, named by its subject's hash.
void AddSystemAuthorities(X509_STORE* store) {
  CURL* probe = curl_easy_init();
  if (!probe) throw std::bad_alloc();
  char* file = nullptr;
  char* directory = nullptr;
  curl_easy_getinfo(probe, CURLINFO_CAINFO, &file);
  curl_easy_getinfo(probe, CURLINFO_CAPATH, &directory);
  if (file) X509_STORE_load_file(store, file);
  if (directory) X509_STORE_load_path(store, directory);
  curl_easy_cleanup(probe);
  ERR_clear_error();
}

void AddFile(X509_STORE* store, const std::string& path) {
  const auto fail = [&](const std::string& why) {
    throw system::IOException("tls.ca_file " + path + ": " + why);
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) fail(std::strerror(errno));
  int read = 0;
  while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
    ++read;
    // The store takes its own reference; one already there is no failure.
    const bool added = X509_STORE_add_cert(store, certificate) == 1 ||
                       ERR_GET_REASON(ERR_peek_last_error()) == X509_R_CERT_ALREADY_IN_HASH_TABLE;
    X509_free(certificate);
    if (!added) {
      ERR_clear_error();
      fail("a certificate cannot be added to the trust store");
    }
  }
  // Reading stops at the end of the file with an error of its own on the queue.
  ERR_clear_error();
  if (read == 0) fail("holds no PEM certificate");
}

}  // namespace

CertificateAuthorities::CertificateAuthorities(const std::optional<std::string>& extraCaFile)
    : extraCaFile_(extraCaFile), store_(X509_STORE_new()) {
  if (!store_) throw std::bad_alloc();
  try {
    // The named file first: a request that it fails need not wait for the system's.
    if (extraCaFile_) AddFile(store_, *extraCaFile_);
    AddSystemAuthorities(store_);
  } catch (...) {
    X509_STORE_free(store_);
    throw;
  }
}

CertificateAuthorities::~CertificateAuthorities() {
  X509_STORE_free(store_);
}

void CertificateAuthorities::UseIn(void* sslContext) const {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store_);
}

}  // namespace platform::http
