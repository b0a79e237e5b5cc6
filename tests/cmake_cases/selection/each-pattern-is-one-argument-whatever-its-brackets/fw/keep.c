int keep107;
