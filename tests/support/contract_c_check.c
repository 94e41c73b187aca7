/* The host contract is plain C for host authors: this file only has to compile as C11. */
#include "contract/host_contract.h"

int xt_contract_c_check(void) { return (int)sizeof(XtGroupMessageEvent); }
