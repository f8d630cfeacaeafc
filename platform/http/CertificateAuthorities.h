#pragma once
// Internal to platform/http: the certificate authorities that requests trust, the system's and
// those of the setting tls.ca_file, in one OpenSSL trust store that every transfer shares.

#include <optional>
#include <string>

struct x509_store_st;

namespace platform::http {

class CertificateAuthorities {
 public:
  // Loads the system's authorities, where libcurl was built to find them, and every
  // certificate of the PEM file `extraCaFile`, if one is named. A file that cannot be read or
  // holds no certificate raises an IOException naming tls.ca_file and the path. System
  // authorities that cannot be loaded are left out: certificates they would have verified
  // then fail to verify.
  explicit CertificateAuthorities(const std::optional<std::string>& extraCaFile);
  ~CertificateAuthorities();
  CertificateAuthorities(const CertificateAuthorities&) = delete;
  CertificateAuthorities& operator=(const CertificateAuthorities&) = delete;

  const std::optional<std::string>& ExtraCaFile() const noexcept { return extraCaFile_; }

  // Makes the store the trust store of an OpenSSL context (an SSL_CTX*), in place of its own;
  // the context takes a reference of its own. Any thread.
  void UseIn(void* sslContext) const;

 private:
  std::optional<std::string> extraCaFile_;
  x509_store_st* store_;
};

}  // namespace platform::http
