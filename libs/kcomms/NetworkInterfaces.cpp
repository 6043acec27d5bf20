/*
 * Tells whether the machine appears to have internet access, asking two sources in turn. The
 * network list manager is queried through COM first, and its answer is final when it gives one.
 * Only when it gives none does the adapter table decide, and that shows a route out rather than
 * proven access.
 */
#include "NetworkInterfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netlistmgr.h>

#include <vector>

namespace {

// The network list manager's view: null when it cannot tell.
int AskNetworkListManager() {
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE, for a thread already initialized, counts as success and needs its CoUninitialize
    // too. A thread in another apartment mode fails here, yet COM still works on it and must not
    // be uninitialized.
    bool uninitialize = SUCCEEDED(init);
    // Stays -1 through any failed step, so that 0 can mean a definite no.
    int answer = -1;
    INetworkListManager* manager = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                   reinterpret_cast<void**>(&manager))) &&
        manager) {
        NLM_CONNECTIVITY connectivity = NLM_CONNECTIVITY_DISCONNECTED;
        if (SUCCEEDED(manager->GetConnectivity(&connectivity)))
            answer = (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) ? 1 : 0;
        // The interface has to go before CoUninitialize may unload its server.
        manager->Release();
    }
    if (uninitialize) CoUninitialize();
    return answer;
}

// An interface that is up, is no loopback and has a default gateway.
bool HasRoutedInterface() {
    ULONG size = 16 * 1024;
    std::vector<BYTE> buffer;
    // Preset so that the loop is entered. A call that finds the buffer too small writes the needed
    // length to size, and the next round allocates that much.
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, 0);
        status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) return false;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus == IfOperStatusUp && adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK &&
            adapter->FirstGatewayAddress)
            return true;
    }
    return false;
}

}  // namespace

NetworkInterfaces::NetworkInterfaces() = default;
NetworkInterfaces::~NetworkInterfaces() = default;

bool NetworkInterfaces::CanUserAccessInternet() {
    int answer = AskNetworkListManager();
    return answer >= 0 ? answer == 1 : HasRoutedInterface();
}
