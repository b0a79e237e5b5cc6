int port_rvds; int port_gcc;
