/* lwIP's options for a bare-metal firmware without an operating system:
 * the raw API only (NO_SYS), IPv4 and IPv6, and the applications that run
 * on the raw API, so that most of what src/Filelists.cmake lists compiles
 * to real code rather than to an empty object. */
#pragma once

#define NO_SYS 1
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0
#define SYS_LIGHTWEIGHT_PROT 0

#define MEM_ALIGNMENT 4
#define MEM_SIZE (16 * 1024)
#define MEMP_NUM_PBUF 16
#define MEMP_NUM_TCP_PCB 8
#define MEMP_NUM_UDP_PCB 8
#define MEMP_NUM_SYS_TIMEOUT (LWIP_NUM_SYS_TIMEOUT_INTERNAL + 8)
#define PBUF_POOL_SIZE 16

#define LWIP_IPV4 1
#define LWIP_IPV6 1
#define LWIP_ARP 1
#define LWIP_ETHERNET 1
#define LWIP_ICMP 1
#define LWIP_RAW 1
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_DHCP 1
#define LWIP_AUTOIP 1
#define LWIP_DHCP_AUTOIP_COOP 1
#define LWIP_IGMP 1
#define LWIP_DNS 1
#define IP_REASSEMBLY 1
#define IP_FRAG 1
#define LWIP_IPV6_DHCP6 1
#define LWIP_IPV6_MLD 1
#define LWIP_ALTCP 1
#define LWIP_NETIF_HOSTNAME 1
#define LWIP_NETIF_STATUS_CALLBACK 1
#define LWIP_NETIF_LINK_CALLBACK 1
#define LWIP_NUM_NETIF_CLIENT_DATA 2
#define LWIP_STATS 1
#define MIB2_STATS 1
#define LWIP_BRIDGEIF_MAX_PORTS 2

/* The applications of src/apps that the raw API carries. */
#define LWIP_HTTPD_CGI 1
#define LWIP_HTTPD_SSI 1
#define LWIP_MDNS_RESPONDER 1
#define MDNS_MAX_SERVICES 2
#define SNTP_SERVER_DNS 1
#define SNTP_SET_SYSTEM_TIME(sec) ((void)(sec))
#define LWIP_SNMP 1
#define SNMP_USE_RAW 1
#define SNMP_USE_NETCONN 0
#define LWIP_SNMP_V3 0
#define LWIP_MQTT 1
