# What the Windows build (run under Wine) leaves out of the tests.
# Tests labelled "gui" or "net" are left out anyway: the Windows program itself,
# its window and its queries are checked by windows/smoke-test under Wine.

# Test programs that are not cross-built, each with its reason.
set(KESTRAVE_LINUX_ONLY_TESTS
    # These switch to IANA time zones ("Europe/Berlin"), which Windows' C run time
    # does not know; TZ=UTC alone works through windows/posix_env.h.
    local_date_time_test
    invert_schedule_test)

# Test targets made outside kestrave_test that need Linux (chronyd launcher, an X
# server, private hosts files): built only when a cross-built test needs them.
function(kestrave_leave_out_linux_only_targets)
  foreach(t kestrave_test_support query_ntp_hosts_test event_loop_test)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()
