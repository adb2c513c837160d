# Read by ctest after the discovered tests: the LAN search tests' printers all
# hear the loopback broadcast address, so those tests take turns.
foreach(test IN LISTS test_printer_ioport_TESTS)
  if(test MATCHES "^LanSearch\\.")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK loopback_broadcast)
  endif()
endforeach()
