#include "platform/http/CertificateAuthorities.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/Errors.h"

namespace platform::http {

CertificateAuthorities::CertificateAuthorities(const std::string& path) {
  const auto fail = [&](const std::string& why) {
    throw system::IOException("tls.ca_file " + path + ": " + why);
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) fail(std::strerror(errno));
  while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
    certificates_.push_back(certificate);
  }
  std::fclose(file);
  // Reading stops at the end of the file with an error of its own on the queue.
  ERR_clear_error();
  if (certificates_.empty()) fail("holds no PEM certificate");
}

CertificateAuthorities::~CertificateAuthorities() {
  for (X509* certificate : certificates_) X509_free(certificate);
}

bool CertificateAuthorities::AddTo(void* sslContext) const {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!store) return false;
  for (X509* certificate : certificates_) {
    // The store takes its own reference; one already there is no failure.
    if (X509_STORE_add_cert(store, certificate) != 1) {
      const auto error = ERR_peek_last_error();
      ERR_clear_error();
      if (ERR_GET_REASON(error) != X509_R_CERT_ALREADY_IN_HASH_TABLE) return false;
    }
  }
  return true;
}

}  // namespace platform::http
