// cloudserver: the test cloud print service, for trying kspool's cloud delivery by hand.
//   cloudserver <loopback address> <accepted bearer token> [port]
// Prints its base address and serves until Enter is pressed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CloudPrintServer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cloudserver <loopback address> <accepted bearer token> [port]\n");
        return 2;
    }
    USHORT port = argc > 3 ? static_cast<USHORT>(std::atoi(argv[3])) : 0;
    CloudPrintServer server(argv[1], argv[2], port);
    if (!server.IsListening()) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    std::wstring base = server.BaseUrl();
    std::printf("serving %ls - press Enter to stop\n", base.c_str());
    std::fflush(stdout);
    std::getchar();
    for (const CloudPrintServer::Job& job : server.Jobs())
        std::printf("%s %s \"%s\" %llu bytes\n", job.id.c_str(), job.fileName.c_str(), job.jobName.c_str(),
                    static_cast<unsigned long long>(job.uploadSize));
    return 0;
}
