#pragma once
// Internal to platform/http: certificate authorities trusted beside the system's own, read
// from a PEM file (the setting tls.ca_file).

#include <memory>
#include <string>
#include <vector>

struct x509_st;

namespace platform::http {

class CertificateAuthorities {
 public:
  // Reads every certificate of the PEM file `path`. A file that cannot be read or holds no
  // certificate raises an IOException naming tls.ca_file and the path.
  explicit CertificateAuthorities(const std::string& path);
  ~CertificateAuthorities();
  CertificateAuthorities(const CertificateAuthorities&) = delete;
  CertificateAuthorities& operator=(const CertificateAuthorities&) = delete;

  // Adds them to the trust store of an OpenSSL context (an SSL_CTX*); returns false when
  // that fails. Any thread.
  bool AddTo(void* sslContext) const;

 private:
  std::vector<x509_st*> certificates_;
};

}  // namespace platform::http
