int port_gcc;
