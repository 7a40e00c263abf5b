#pragma once
// Constants shared by the suite's programs: the power actions after an unattended run.

// The shut-down family; OvLauncher produces the first five.
enum TDownMode
{
    dmNone,
    dmPowerOff,
    dmShutdown,
    dmLogOff,
    dmRestart,
    dmIdleOff,
    dmHybrid
};

// The suspend family.
enum TSuspendMode
{
    smNone,
    smStandby,
    smHibernate
};
