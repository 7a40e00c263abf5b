#pragma once
// Power actions after an unattended run, shared by the programs of the suite.

// The shut-down family.
enum TDownMode
{
    dmNone,
    dmPowerOff,
    dmShutdown,
    dmLogOff,
    dmRestart,
    dmIdleOff,
    dmHybrid,
};

// The suspend family.
enum TSuspendMode
{
    smNone,
    smStandby,
    smHibernate,
};
