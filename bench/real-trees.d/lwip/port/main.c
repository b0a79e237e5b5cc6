/* A firmware that brings up one Ethernet interface with a driver that drops
 * every frame, and starts each application the library holds: enough for
 * the linker to need what an application of lwIP needs, so a missing
 * source or symbol fails the link. */
#include <string.h>

#include "lwip/apps/httpd.h"
#include "lwip/apps/lwiperf.h"
#include "lwip/apps/mdns.h"
#include "lwip/apps/mqtt.h"
#include "lwip/apps/netbiosns.h"
#include "lwip/apps/smtp.h"
#include "lwip/apps/snmp.h"
#include "lwip/apps/snmp_mib2.h"
#include "lwip/apps/sntp.h"
#include "lwip/apps/tftp_server.h"
#include "lwip/dhcp.h"
#include "lwip/etharp.h"
#include "lwip/init.h"
#include "lwip/netif.h"
#include "lwip/timeouts.h"
#include "netif/ethernet.h"
#include "lwip/ethip6.h"

static struct netif board_netif;

static err_t drop_frame(struct netif *netif, struct pbuf *p)
{
    (void)netif;
    (void)p;
    return ERR_OK;
}

static err_t board_netif_init(struct netif *netif)
{
    static const u8_t mac[ETH_HWADDR_LEN] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    netif->name[0] = 'e';
    netif->name[1] = '0';
    netif->mtu = 1500;
    netif->hwaddr_len = ETH_HWADDR_LEN;
    memcpy(netif->hwaddr, mac, sizeof mac);
    netif->flags = NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_ETHERNET | NETIF_FLAG_IGMP |
                   NETIF_FLAG_MLD6;
    netif->output = etharp_output;
    netif->output_ip6 = ethip6_output;
    netif->linkoutput = drop_frame;
    return ERR_OK;
}

static void *tftp_open(const char *name, const char *mode, u8_t write)
{
    (void)name;
    (void)mode;
    (void)write;
    return NULL;
}
static void tftp_close(void *handle)
{
    (void)handle;
}
static int tftp_read(void *handle, void *buf, int bytes)
{
    (void)handle;
    (void)buf;
    (void)bytes;
    return -1;
}
static int tftp_write(void *handle, struct pbuf *p)
{
    (void)handle;
    (void)p;
    return -1;
}
static const struct tftp_context tftp = {tftp_open, tftp_close, tftp_read, tftp_write};

int main(void)
{
    lwip_init();
    netif_add(&board_netif, IP4_ADDR_ANY4, IP4_ADDR_ANY4, IP4_ADDR_ANY4, NULL, board_netif_init,
              ethernet_input);
    netif_set_default(&board_netif);
    netif_set_up(&board_netif);
    netif_set_link_up(&board_netif);
    netif_create_ip6_linklocal_address(&board_netif, 1);
    dhcp_start(&board_netif);

    httpd_init();
    lwiperf_start_tcp_server_default(NULL, NULL);
    mdns_resp_init();
    mdns_resp_add_netif(&board_netif, "board", 60);
    netbiosns_init();
    sntp_init();
    tftp_init(&tftp);
    mqtt_client_free(mqtt_client_new());
    smtp_set_server_addr("mail");
    snmp_mib2_set_sysdescr((const u8_t *)"board", NULL);
    snmp_init();

    for (;;) {
        sys_check_timeouts();
    }
}
