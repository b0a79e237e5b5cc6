int port_iar; int port_gcc;
