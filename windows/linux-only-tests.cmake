# Test programs that are not cross-built for Windows, each with its reason.
# (Tests labelled "gui" or "net" are left out anyway: the Windows program itself is
# checked by windows/smoke-test under Wine.)
set(KESTRAVE_LINUX_ONLY_TESTS
    # These switch time zones with setenv("TZ")/tzset and IANA zone names, which
    # Windows' C run time does not know.
    local_date_time_test
    invert_schedule_test
    comparison_data_test)
