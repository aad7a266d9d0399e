# Builds the Debian package into OUTPUT, emptied first, so the package tests find exactly
# one .deb there: the one this build makes. A umask of 077 keeps every mode in the package
# from depending on the umask of whoever builds it.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" ${CPACK} --config ${CONFIG} -B ${OUTPUT}
  COMMAND_ERROR_IS_FATAL ANY)
