print("Idle: boot")
