# Builds the Debian package into OUTPUT, emptied first, so the package tests find exactly
# one .deb there: the one this build makes.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
