# Read by CTest before it starts any test (TEST_INCLUDE_FILES of tests/):
# what it sets here, every test and the processes it starts inherit.
#
# The openssl command line's x509 command loads the system's trusted
# certificates at every start (X509_STORE_set_default_paths: the whole
# certificate bundle parsed, about 30 ms of a 50 ms run), and the tests run
# it hundreds of times on certificates of their own. No test trusts the
# system's store and the libraries never read it, so the tests' commands
# read an empty one.
set(ENV{SSL_CERT_FILE} /dev/null)
# The HTTP client takes the environment's proxy when the program names none;
# the tests talk to servers on 127.0.0.1 and set a proxy only where they
# test one, so a proxy of the machine that runs them reaches no test.
foreach(variable http_proxy https_proxy all_proxy no_proxy HTTPS_PROXY ALL_PROXY NO_PROXY)
  unset(ENV{${variable}})
endforeach()
