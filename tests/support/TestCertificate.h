#pragma once

#include <string>

namespace murvel::test {

// A self-signed certificate for the loopback hosts (127.0.0.1, 127.0.0.2, localhost), made
// afresh in a folder of its own; clients trust it by naming `certificateFile` as their CA file.
class TestCertificate {
public:
    explicit TestCertificate(const std::string& folder);

    const std::string& certificateFile() const { return m_certificateFile; }
    const std::string& keyFile() const { return m_keyFile; }

private:
    std::string m_certificateFile;
    std::string m_keyFile;
};

} // namespace murvel::test
