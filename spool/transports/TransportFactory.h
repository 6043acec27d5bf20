#pragma once
#include <windows.h>

#include <memory>

#include "CPrintClass.h"

// The transport for a ticket's transport kind: raw TCP/IP (1), USB (4), cloud (6); none for others.
std::unique_ptr<CPrintClass> CreateTransport(DWORD transportKind,
                                             const DeliveryLimits& limits = DeliveryLimits());
