// The IRQL annotations of the platform's driver headers, as a driver engineer
// writes them on entry points and callbacks: the level a routine may be
// called at. Here they document only; the host kernel checks the levels at
// the calls themselves and, for PAGED_CODE, at the routine's start.
#pragma once

#define _IRQL_requires_(irql)
#define _IRQL_requires_max_(irql)
#define _IRQL_requires_min_(irql)
#define _IRQL_raises_(irql)
#define _IRQL_saves_
#define _IRQL_restores_
#define _IRQL_requires_same_
