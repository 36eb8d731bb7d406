# The log reader, in process.
ombrel_test(reader_test LIBS ombrel_read LABELS logtool)
