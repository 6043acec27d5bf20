// cloudserver: the test cloud print service, for trying kspool's cloud delivery by hand.
//   cloudserver <loopback address> <accepted bearer token> [port [token data file]]
// Prints its base address and serves until Enter is pressed. With a token data file, it first
// writes there the persisted token data of that token, issued by this service, as the driver puts
// it into a job ticket of transport kind 6.
//
// A token written as "x5a:<hex>" is given as the hex digits of its bytes, each XOR 0x5A: a test
// that looks for the token in its own memory never has it on a command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CloudPrintServer.h"
#include "KCloudPrintAPI.h"

namespace {

std::string Unmasked(const std::string& argument) {
    const std::string prefix = "x5a:";
    if (argument.compare(0, prefix.size(), prefix) != 0) return argument;
    std::string token;
    for (size_t at = prefix.size(); at + 1 < argument.size(); at += 2)
        token += static_cast<char>(std::strtoul(argument.substr(at, 2).c_str(), nullptr, 16) ^ 0x5A);
    return token;
}

bool WriteTokenData(const std::string& file, const std::wstring& issuer, const std::string& token) {
    KCloudUserToken signIn;
    CKString primary = issuer, secondary = issuer + L"/signin", secret = CKString::FromUtf8(token.c_str());
    signIn.SetPrimaryURL(primary);
    signIn.SetSecondaryURL(secondary);
    signIn.SetUserToken(secret);
    ByteBuffer data;
    if (!KCloudPrintAPI::CreateEncryptedUserTokenData(signIn, false, data)) return false;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(data.getLpbyte(), 1, data.getDword(), out) == data.getDword();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cloudserver <loopback address> <accepted bearer token> [port [token data file]]\n");
        return 2;
    }
    USHORT port = argc > 3 ? static_cast<USHORT>(std::atoi(argv[3])) : 0;
    std::string token = Unmasked(argv[2]);
    CloudPrintServer server(argv[1], token, port);
    if (!server.IsListening()) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    std::wstring base = server.BaseUrl();
    if (argc > 4 && !WriteTokenData(argv[4], base, token)) {
        std::fprintf(stderr, "cannot write the token data to %s\n", argv[4]);
        return 1;
    }
    std::printf("serving %ls - press Enter to stop\n", base.c_str());
    std::fflush(stdout);
    std::getchar();
    for (const CloudPrintServer::Job& job : server.Jobs())
        std::printf("%s %s \"%s\" %llu bytes\n", job.id.c_str(), job.fileName.c_str(), job.jobName.c_str(),
                    static_cast<unsigned long long>(job.uploadSize));
    return 0;
}
